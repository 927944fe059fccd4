// The orders tab on a generated shop of 5 000 orders, without a backend (a scripted repository hands the
// controller its snapshots), offscreen at 1280 × 720: what the tab costs the UI thread.
// - BM_OrdersTabUnchangedRefresh: a refresh bringing a snapshot equal to the one shown (decoded again, so
//   other objects): the tab's share of the UI thread, its updates at every notification and one repaint;
//   widgets_made counts the order widgets made.
// - BM_OrdersTabKeystroke: one character typed in the search → repainted.
// - BM_OrdersTabPageDown/compact and /cards: a page down → repainted (p95_ms over the frames).
// - BM_OrderHistoryOpen: unfolding "Historique et confirmations" of an order with 300 events → repainted.
// - BM_OrdersTabClaimPatched: "Je prends cette commande" submitted on a card → the card shows the claimed
//   order (the change applied at once, before the backend's answer is read back).
// Times are the UI thread's CPU time. Nothing here asserts a time.
#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "bench_measures.h"
#include "data/memory_preference_store.h"
#include "generated_delivery_rows.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/orders/delivery_actions_bar.h"
#include "presentation/orders/delivery_card.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "scripted_delivery_repository.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kOrders = 5000;

void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Records generated() {
    std::mt19937 random(20261216);
    Records rows;
    for (int i = 0; i < kOrders; ++i)
        rows.append(generatedDeliveryRow(i, random));
    return rows;
}

// The same rows, decoded again: what a refresh that changed nothing brings.
Records decodedAgain(const Records& rows) {
    Records copy;
    copy.reserve(rows.size());
    for (const Record& row : rows)
        copy.append(QJsonDocument::fromJson(QJsonDocument(row).toJson(QJsonDocument::Compact)).object());
    return copy;
}

struct Tab {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    std::unique_ptr<DeliveryWorkspace> workspace;
    std::unique_ptr<DeliveryWorkspaceBody> body;
    DeliveryOrdersPage* page = nullptr;
    QObject hooks;
    double notifiedAt = 0;

    explicit Tab(bool compact) {
        repository->scopes = {Record{{u"workspace_id"_s, u"w1"_s},
                                     {u"store_id"_s, u"s1"_s},
                                     {u"store_name"_s, u"Ekwa Akwa"_s},
                                     {u"can_assign"_s, true},
                                     {u"can_view_financial"_s, true}}};
        repository->feeds.insert(u"s1"_s, generated());
        workspace = std::make_unique<DeliveryWorkspace>(nullptr, std::make_shared<MemoryPreferenceStore>(),
                                                        u"bench"_s, DeliveryWorkspace::Link{}, repository);
        workspace->setCompactLayout(compact);
        // Slots run in the order they were connected: this one runs before the tab's own update.
        QObject::connect(workspace->controller(), &DeliveryController::changed, &hooks,
                         [this] { notifiedAt = threadCpuMs(); });
        body = std::make_unique<DeliveryWorkspaceBody>(workspace.get());
        body->resize(1280, 720);
        body->show();
        body->tabs()->open(DeliveryRoute::orders);
        page = body->ordersPage();
        workspace->start();
        settle();
        paint();
    }
    void settle() {
        const DeliveryControllerState& state = workspace->controller()->state();
        while (state.busy || !state.refreshedAt || state.invalidated)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    void paint() {
        drain();
        page->viewport()->repaint();
    }
};

void BM_OrdersTabUnchangedRefresh(benchmark::State& state) {
    Tab tab(true);
    tab.page->verticalScrollBar()->setValue(tab.page->verticalScrollBar()->maximum() / 3);
    tab.paint();
    const quint64 made0 = tab.page->createdOrderWidgets();
    double tabCpu = 0;
    int notifications = 0;
    QObject after;
    // Connected after the body: the time since the first hook is the tab's update.
    QObject::connect(tab.workspace->controller(), &DeliveryController::changed, &after, [&] {
        tabCpu += threadCpuMs() - tab.notifiedAt;
        ++notifications;
    });
    for (auto _ : state) {
        state.PauseTiming();
        tab.repository->feeds[u"s1"_s] = decodedAgain(tab.repository->feeds.value(u"s1"_s));
        state.ResumeTiming();
        tabCpu = 0;
        tab.workspace->controller()->refresh();
        tab.settle();
        // Paints coalesce: the tab is painted again once the refresh has ended.
        const double paint0 = threadCpuMs();
        tab.page->viewport()->repaint();
        tabCpu += threadCpuMs() - paint0;
        state.SetIterationTime(tabCpu / 1e3);
    }
    state.counters["notifications"] =
        double(notifications) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["widgets_made"] = double(tab.page->createdOrderWidgets() - made0);
}
BENCHMARK(BM_OrdersTabUnchangedRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OrdersTabKeystroke(benchmark::State& state) {
    Tab tab(true);
    QLineEdit* edit = tab.page->searchField()->lineEdit();
    const QStringList texts{u"a"_s, u"ar"_s, u"a"_s, QString()};
    int i = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuMs();
        edit->setText(texts.at(i++ % texts.size()));
        tab.paint();
        state.SetIterationTime((threadCpuMs() - cpu0) / 1e3);
    }
}
BENCHMARK(BM_OrdersTabKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_OrdersTabPageDown(benchmark::State& state) {
    Tab tab(state.range(0) == 1);
    QScrollBar* bar = tab.page->verticalScrollBar();
    std::vector<double> frames;
    for (auto _ : state) {
        const double cpu0 = threadCpuMs();
        const int next = bar->value() + tab.page->viewport()->height();
        bar->setValue(next > bar->maximum() ? 0 : next);
        tab.paint();
        const double frame = threadCpuMs() - cpu0;
        frames.push_back(frame);
        state.SetIterationTime(frame / 1e3);
    }
    std::ranges::sort(frames);
    state.counters["p95_ms"] = frames.empty() ? 0 : frames[std::size_t(double(frames.size() - 1) * 0.95)];
    state.counters["order_widgets"] = double(tab.page->orderWidgets().size());
}
BENCHMARK(BM_OrdersTabPageDown)
    ->ArgName("compact")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_OrderHistoryOpen(benchmark::State& state) {
    std::mt19937 random(20261216);
    Record row = generatedDeliveryRow(1, random);
    QJsonArray events;
    const QStringList kinds{u"claim"_s,         u"status"_s, u"cash_declared"_s,
                            u"cash_received"_s, u"defer"_s,  u"resume"_s};
    for (int i = 0; i < 300; ++i) {
        const QString kind = kinds.at(i % kinds.size());
        Record payload;
        if (kind == u"status")
            payload = Record{{u"status"_s, u"partially_delivered"_s}, {u"lines"_s, QJsonArray()}};
        else if (kind.startsWith(u"cash"))
            payload = Record{{u"amount_minor"_s, 500}, {u"declaration_id"_s, u"e%1"_s.arg(i - 1)}};
        Record event = generated_rows::generatedEvent(u"e%1"_s.arg(i), kind, payload);
        event.insert(u"reason"_s, u"Motif de l’opération numéro %1, saisi par le livreur"_s.arg(i));
        events.append(event);
    }
    row.insert(u"events"_s, events);
    row.insert(u"is_mine"_s, false);
    const Record scope{{u"can_manage"_s, true}, {u"can_confirm_money"_s, true}, {u"can_assign"_s, true}};
    // As in the feed: the card is as tall as it needs, seen through a window of 1000 × 720.
    QWidget window;
    window.resize(1000, 720);
    DeliveryCard card(false, &window);
    card.resize(1000, 600);
    card.setInput({.row = row,
                   .scope = scope,
                   .actionsEnabled = true,
                   .pending = pendingDeliveryDeclarationPositions(row)});
    window.show();
    drain();
    for (auto _ : state) {
        card.setHistoryShown(false);
        // A history built once is kept: each round opens a card that has never shown it.
        card.setInput({.row = Record{}, .scope = scope});
        card.setInput({.row = row,
                       .scope = scope,
                       .actionsEnabled = true,
                       .pending = pendingDeliveryDeclarationPositions(row)});
        drain();
        const double cpu0 = threadCpuMs();
        card.history()->header()->click();
        card.resize(1000, card.heightForWidth(1000));
        window.repaint();
        state.SetIterationTime((threadCpuMs() - cpu0) / 1e3);
    }
    state.counters["entries"] = double(card.history()->entries().size());
}
BENCHMARK(BM_OrderHistoryOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OrdersTabClaimPatched(benchmark::State& state) {
    Tab tab(false);
    const Records& rows = tab.workspace->controller()->state().deliveries;
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The next order the courier may take, scrolled into view.
        Record row;
        for (; next < rows.size() && row.isEmpty(); ++next) {
            if (isTrue(rows.at(next), u"can_claim") && !isTrue(rows.at(next), u"invoice_voided"))
                row = rows.at(next);
        }
        if (row.isEmpty()) {
            state.SkipWithError("no order left to take");
            break;
        }
        const QString id = textOf(row, u"delivery_id");
        tab.page->scrollToOrder(id);
        tab.paint();
        state.ResumeTiming();
        const double cpu0 = threadCpuMs();
        tab.workspace->controller()->submit(row, u"claim"_s, std::nullopt, std::nullopt);
        auto* card = qobject_cast<DeliveryCard*>(tab.page->orderWidget(id));
        const QDeadlineTimer patience(10000);
        while (card && !patience.hasExpired() && !card->actions()->bar().buttons.isEmpty() &&
               card->actions()->bar().buttons.first().button == DeliveryActionButton::take) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            card = qobject_cast<DeliveryCard*>(tab.page->orderWidget(id));
        }
        tab.page->viewport()->repaint();
        state.SetIterationTime((threadCpuMs() - cpu0) / 1e3);
        state.PauseTiming();
        tab.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OrdersTabClaimPatched)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
