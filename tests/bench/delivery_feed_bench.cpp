// Cost of rebuilding the orders tab on a large shop: the filter pass of the order feed and the
// pending declarations of every order, over 10 000 generated rows shaped like the backend's feed.
#include "domain/orders/delivery_declarations.h"
#include "domain/orders/delivery_feed.h"
#include "domain/orders/delivery_feed_filter.h"
#include "domain/orders/delivery_filters.h"
#include "domain/orders/delivery_rules.h"
#include "generated_delivery_rows.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 10000;

const Records& feed() {
    static const Records rows = [] {
        std::mt19937 random(20240515);
        Records generated;
        generated.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i)
            generated.append(generatedDeliveryRow(i, random));
        return generated;
    }();
    return rows;
}

DeliveryFeedCriteria scenario(int which) {
    DeliveryFeedCriteria criteria;
    criteria.supervises = true;
    switch (which) {
    case 0: // the feed as it opens: everything "all", no search
        break;
    case 1: // a supervisor following one courier's delivered sales, searching an invoice prefix
        criteria.courier = generated_rows::generatedCourierId(3);
        criteria.state = DeliverySupervisionState::delivered;
        criteria.money = DeliveryFinancialFilter::sold;
        criteria.search = u" fac-2024-00 "_s;
        break;
    case 2: // sales waiting for confirmation: the pending declarations of every assigned row
        criteria.assignment = DeliveryAssignmentFilter::assigned;
        criteria.money = DeliveryFinancialFilter::salePending;
        criteria.search = u"kouassi"_s;
        break;
    case 3: // deposited orders: the full workflow rule with its money figures on every row
        criteria.money = DeliveryFinancialFilter::deposited;
        criteria.state = DeliverySupervisionState::deposited;
        criteria.search = u"2024"_s;
        break;
    }
    return criteria;
}

// The filter pass as the orders tab runs it on every keystroke and notification: over the feed of
// the current snapshot, giving the positions of the rows to show.
void orderFeedFilterPass(benchmark::State& state) {
    static const DeliveryFeed index(feed());
    const DeliveryFeedCriteria criteria = scenario(static_cast<int>(state.range(0)));
    qsizetype kept = 0;
    for (auto _ : state) {
        const QList<qsizetype> filtered = index.filter(criteria);
        kept = filtered.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["rows"] = static_cast<double>(index.size());
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(orderFeedFilterPass)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Once per snapshot (every refresh): every fact of every row in one pass (workflow status, flags,
// courier, amounts, pending declarations, search text) and each row's answers to the filter rules.
void orderFeedBuild(benchmark::State& state) {
    const Records& rows = feed();
    for (auto _ : state) {
        const DeliveryFeed built(rows);
        benchmark::DoNotOptimize(built.size());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(orderFeedBuild)->Unit(benchmark::kMillisecond);

// The same pass straight over the decoded rows, without the feed: what each rebuild would cost.
void orderFeedFilterPassWithoutIndex(benchmark::State& state) {
    const Records& rows = feed();
    const DeliveryFeedCriteria criteria = scenario(static_cast<int>(state.range(0)));
    qsizetype kept = 0;
    for (auto _ : state) {
        const Records shown = deliveryOrdersShown(rows);
        const Records filtered = filterDeliveryFeed(shown, criteria);
        kept = filtered.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(orderFeedFilterPassWithoutIndex)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Every predicate on every shown row, none short-circuited: the upper bound of one rebuild,
// including the chip and dashboard counts.
void orderFeedEveryPredicate(benchmark::State& state) {
    const Records& rows = feed();
    const QString courier = generated_rows::generatedCourierId(3);
    for (auto _ : state) {
        const Records shown = deliveryOrdersShown(rows);
        int matches = 0;
        for (const Record& row : shown) {
            for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters)
                matches += matchesDeliveryAssignment(row, filter);
            for (const DeliveryFinancialFilter filter : deliveryFinancialFilters)
                matches += matchesDeliveryFinancial(row, filter);
            matches += matchesDeliverySupervision(row, courier, DeliverySupervisionState::deposited);
            matches += matchesDeliverySearch(row, u"kouassi");
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(orderFeedEveryPredicate)->Unit(benchmark::kMillisecond);

void pendingDeclarationsOfEveryRow(benchmark::State& state) {
    const Records& rows = feed();
    qsizetype pending = 0;
    for (auto _ : state) {
        pending = 0;
        for (const Record& row : rows)
            pending += pendingDeliveryDeclarations(row).size();
        benchmark::DoNotOptimize(pending);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["pending"] = static_cast<double>(pending);
}
BENCHMARK(pendingDeclarationsOfEveryRow)->Unit(benchmark::kMillisecond);

void workflowStatusOfEveryRow(benchmark::State& state) {
    const Records& rows = feed();
    for (auto _ : state) {
        int deposited = 0;
        for (const Record& row : rows)
            deposited += deliveryWorkflowStatus(row) == u"deposited";
        benchmark::DoNotOptimize(deposited);
    }
}
BENCHMARK(workflowStatusOfEveryRow)->Unit(benchmark::kMillisecond);

} // namespace
