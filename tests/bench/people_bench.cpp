// The staff access panel of an owner with 300 staff members and 300 staff invitations, offscreen in a 560 px
// wide scrolled window: what the UI thread spends from the answers to the repainted panel.
// - BM_StaffPanelFirstRender: the first show (both reads answered at once, every card made).
// - BM_StaffPanelRefresh: the refresh button with the same answers (cards refilled in place).
// - BM_StaffPanelScroll: one page of scrolling through the filled panel, repainted.
// Times are the UI thread's CPU time. Nothing here asserts a time.
#include "application/delivery_workspace.h"
#include "bench_measures.h"
#include "data/memory_preference_store.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/people/staff_invites_section.h"
#include "scripted_delivery_repository.h"
#include "scripted_people.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 300;

void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::shared_ptr<people_test::ScriptedStaff> staffOf300() {
    auto staff = std::make_shared<people_test::ScriptedStaff>();
    static const char16_t* roles[] = {u"manager", u"supervisor"};
    static const char16_t* statuses[] = {u"active", u"accepted", u"revoked", u"expired"};
    for (int i = 0; i < kRows; ++i) {
        staff->memberRows.append(Record{
            {u"membership_id"_s, u"m%1"_s.arg(i)},
            {u"label"_s, u"Membre %1 Nkodo-Fotso"_s.arg(i)},
            {u"active"_s, i % 3 != 0},
            {u"eligible"_s, i % 7 != 0},
            {u"role_key"_s, i % 3 != 0 ? QJsonValue(QString::fromUtf16(roles[i % 2])) : QJsonValue::Null},
            {u"team_role_key"_s, QString::fromUtf16(roles[i % 2])},
            {u"can_receive_cash"_s, i % 4 == 1},
            {u"revision"_s, i}});
        staff->invitationRows.append(Record{{u"id"_s, u"i%1"_s.arg(i)},
                                            {u"email"_s, u"invite.%1@example.test"_s.arg(i)},
                                            {u"role_key"_s, QString::fromUtf16(roles[i % 2])},
                                            {u"status"_s, QString::fromUtf16(statuses[i % 4])}});
    }
    return staff;
}

struct Screen {
    std::shared_ptr<people_test::ScriptedStaff> staff = staffOf300();
    std::unique_ptr<DeliveryWorkspace> workspace = std::make_unique<DeliveryWorkspace>(
        nullptr, std::make_shared<MemoryPreferenceStore>(), u"bench"_s, DeliveryWorkspace::Link{},
        std::make_shared<ScriptedDeliveryRepository>());
    QScrollArea area;
    StaffAccessPanel* panel = nullptr;

    Screen() {
        workspace->setStaffRepository(staff);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        panel = new StaffAccessPanel(workspace.get());
        panel->setScope(Record{{u"workspace_id"_s, u"w1"_s},
                               {u"store_id"_s, u"s1"_s},
                               {u"store_name"_s, u"Ekwa Akwa"_s},
                               {u"can_assign"_s, true}});
        column->addWidget(panel);
        column->addStretch();
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(560, 720);
    }
    // The first show: both reads answer at once; through to the repainted window.
    double show() {
        const double start = threadCpuMs();
        area.show();
        // Twice: the layout requests the first turn posts are part of the render.
        drain();
        drain();
        area.viewport()->repaint();
        return threadCpuMs() - start;
    }
    double refresh() {
        const double start = threadCpuMs();
        panel->refreshButton()->click();
        drain();
        drain();
        area.viewport()->repaint();
        return threadCpuMs() - start;
    }
    bool complete() const {
        return panel->memberCards().size() == kRows && panel->invitesSection()->cards().size() == kRows;
    }
};

void BM_StaffPanelFirstRender(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        state.SetIterationTime(screen->show() / 1e3);
        state.PauseTiming();
        if (!screen->complete())
            state.SkipWithError("cards missing");
        screen.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StaffPanelFirstRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StaffPanelRefresh(benchmark::State& state) {
    Screen screen;
    screen.show();
    for (auto _ : state)
        state.SetIterationTime(screen.refresh() / 1e3);
    if (!screen.complete())
        state.SkipWithError("cards missing");
}
BENCHMARK(BM_StaffPanelRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StaffPanelScroll(benchmark::State& state) {
    Screen screen;
    screen.show();
    drain();
    QScrollBar* bar = screen.area.verticalScrollBar();
    for (auto _ : state) {
        const double start = threadCpuMs();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        screen.area.viewport()->repaint();
        state.SetIterationTime((threadCpuMs() - start) / 1e3);
    }
    state.counters["height_px"] = double(screen.area.widget()->height());
    state.counters["max_px"] = double(bar->maximum());
}
BENCHMARK(BM_StaffPanelScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
