// The orders tab's waiting invoices with 500 of them, offscreen in a 560 px wide scrolled window: what a read
// costs the UI thread from the answer's bytes to the repainted section.
// - BM_PendingInvoicesFirstRead: the section's first read (its cards made).
// - BM_PendingInvoicesRefresh/changed:0: a refresh bringing the same 500 invoices (cards updated in place);
//   changed:1: every invoice moved on a step.
// Times are the UI thread's CPU time. Nothing here asserts a time.
#include "bench_measures.h"
#include "data/delivery_repository.h"
#include "presentation/workspace/delivery_pending_invoices.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kInvoices = 500;

void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The backend's answer: every intake step, two destinations in three with an address.
QByteArray answer(int round) {
    static const QString statuses[] = {u"waiting_address"_s, u"waiting_configuration"_s, u"waiting_catalog"_s,
                                       u"waiting_review"_s};
    QJsonArray rows;
    for (int i = 0; i < kInvoices; ++i) {
        QJsonObject row{{u"source_type"_s, u"invoice_waiting"_s},
                        {u"delivery_id"_s, u"invoice:%1"_s.arg(i)},
                        {u"invoice_number"_s, u"FA-2026-%1"_s.arg(i, 4, 10, QChar(u'0'))},
                        {u"intake_status"_s, statuses[(i + round) % 4]},
                        {u"courier_member_id"_s, QJsonValue::Null},
                        {u"courier_name"_s, QJsonValue::Null},
                        {u"status"_s, u"planned"_s}};
        if (i % 3 != 0)
            row.insert(u"destination"_s, QJsonObject{{u"line1"_s, u"%1 rue Garibaldi"_s.arg(i)},
                                                     {u"district"_s, u"Part-Dieu"_s},
                                                     {u"city"_s, u"Lyon"_s}});
        rows.append(row);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Parses when called, as the backend client's answer would be: the parse counts in the measure.
QCoro::Task<Records> readAnswer(QByteArray bytes) {
    const QJsonValue value = QJsonDocument::fromJson(bytes).array();
    Records rows = pendingDeliveryDestinations(value);
    co_return rows;
}

struct Screen {
    QScrollArea area;
    DeliveryPendingInvoices* section = new DeliveryPendingInvoices;
    int stamp = 0;

    Screen() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(section);
        column->addStretch();
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(560, 720);
        area.show();
        drain();
    }
    // One read answering bytes, through to the repainted window; the UI thread's CPU time.
    double read(const QByteArray& bytes) {
        const double start = threadCpuMs();
        section->setState(
            u"pending:w1:s1"_s, [bytes] { return readAnswer(bytes); }, QString::number(++stamp));
        drain();
        area.viewport()->repaint();
        return threadCpuMs() - start;
    }
};

void BM_PendingInvoicesFirstRead(benchmark::State& state) {
    const QByteArray bytes = answer(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        state.SetIterationTime(screen->read(bytes) / 1e3);
        state.PauseTiming();
        if (screen->section->cards().size() != kInvoices)
            state.SkipWithError("cards missing");
        screen.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PendingInvoicesFirstRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PendingInvoicesRefresh(benchmark::State& state) {
    const bool changed = state.range(0) != 0;
    Screen screen;
    screen.read(answer(0));
    const QByteArray bytes[] = {answer(0), answer(1)};
    int round = 0;
    for (auto _ : state) {
        ++round;
        state.SetIterationTime(screen.read(bytes[changed ? round % 2 : 0]) / 1e3);
    }
    state.counters["cards"] = double(screen.section->cards().size());
}
BENCHMARK(BM_PendingInvoicesRefresh)
    ->ArgName("changed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
