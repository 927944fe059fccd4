// Cost of rebuilding the orders tab on a large shop: the filter pass of the order feed and the
// pending declarations of every order, over 10 000 generated rows shaped like the backend's feed.
#include "domain/orders/delivery_declarations.h"
#include "domain/orders/delivery_feed.h"
#include "domain/orders/delivery_feed_filter.h"
#include "domain/orders/delivery_filters.h"
#include "domain/orders/delivery_rules.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 10000;
constexpr int courierCount = 24;

QString identifier(std::mt19937& random) {
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString text(36, u'-');
    for (int i = 0; i < 36; ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23)
            text[i] = QChar(hex[random() % 16]);
    }
    return text;
}

QString courierId(int index) {
    return u"c0ffee00-0000-4000-8000-%1"_s.arg(index, 12, 10, QChar(u'0'));
}

Record event(const QString& id, const QString& kind, const Record& payload) {
    return Record{{u"id"_s, id},
                  {u"kind"_s, kind},
                  {u"payload"_s, payload},
                  {u"occurred_at"_s, u"2024-05-15T10:05:00.000000Z"_s},
                  {u"occurred_local"_s, u"15/05/2024 11:05"_s},
                  {u"reason"_s, QJsonValue::Null}};
}

// One order somewhere along its life: claimed, declared delivered (wholly or partly), confirmed,
// cash declared and received in parts, deferred, goods returned.
Record generateRow(int index, std::mt19937& random) {
    std::uniform_int_distribution<int> percent(0, 99);
    const QString deliveryId = identifier(random);
    const int courier = percent(random) < 20 ? -1 : static_cast<int>(random() % courierCount);
    const int stage = percent(random);

    QJsonArray lines;
    const int lineCount = 1 + static_cast<int>(random() % 4);
    QList<std::pair<QString, qint64>> planned;
    for (int l = 0; l < lineCount; ++l) {
        const QString lineId = identifier(random);
        const qint64 quantity = 1000 * (1 + static_cast<qint64>(random() % 5));
        planned.append({lineId, quantity});
        lines.append(Record{{u"order_line_id"_s, lineId},
                            {u"label"_s, u"Article %1"_s.arg(l + 1)},
                            {u"planned_quantity_milliunits"_s, quantity},
                            {u"delivered_quantity_milliunits"_s, stage >= 40 ? quantity : 0}});
    }

    QJsonArray events;
    int eventNumber = 0;
    auto nextId = [&] { return u"%1-e%2"_s.arg(index).arg(++eventNumber); };
    QString status = u"planned"_s;
    bool custody = false;
    if (courier >= 0 && stage >= 15) {
        events.append(event(nextId(), u"claim"_s, {}));
        status = u"in_transit"_s;
        custody = true;
    }
    const qint64 total = 1000 * (5 + static_cast<qint64>(random() % 200));
    qint64 deposited = 0;
    bool confirmationPending = false;
    if (courier >= 0 && stage >= 40) {
        const bool partial = percent(random) < 25;
        QJsonArray declaredLines, confirmedLines;
        for (const auto& [lineId, quantity] : std::as_const(planned)) {
            const qint64 declared = partial ? quantity / 2 : quantity;
            declaredLines.append(Record{{u"order_line_id"_s, lineId}, {u"quantity_milliunits"_s, declared}});
            confirmedLines.append(Record{{u"order_line_id"_s, lineId}, {u"quantity_milliunits"_s, declared}});
        }
        const QString declaration = nextId();
        events.append(event(declaration, u"status"_s,
                            Record{{u"status"_s, partial ? u"partially_delivered"_s : u"delivered"_s},
                                   {u"lines"_s, declaredLines},
                                   {u"proof"_s, u"Remis au client"_s}}));
        status = partial ? u"partially_delivered"_s : u"delivered"_s;
        if (stage >= 55) {
            events.append(event(nextId(), u"delivery_confirmed"_s,
                                Record{{u"declaration_id"_s, declaration}, {u"lines"_s, confirmedLines}}));
        } else {
            confirmationPending = true;
        }
        if (stage >= 60) {
            const QString cash = nextId();
            events.append(event(cash, u"cash_declared"_s,
                                Record{{u"amount_minor"_s, total}, {u"currency_code"_s, u"XOF"_s}}));
            if (stage >= 70) {
                deposited = stage >= 85 ? total : total / 2;
                events.append(event(nextId(), u"cash_received"_s,
                                    Record{{u"declaration_id"_s, cash},
                                           {u"amount_minor"_s, total / 2},
                                           {u"currency_code"_s, u"XOF"_s}}));
                if (stage >= 85) {
                    events.append(event(nextId(), u"cash_received"_s,
                                        Record{{u"declaration_id"_s, cash},
                                               {u"amount_minor"_s, total - total / 2},
                                               {u"currency_code"_s, u"XOF"_s}}));
                }
            }
        }
        if (partial) {
            const QString back = nextId();
            events.append(event(back, u"return_declared"_s,
                                Record{{u"order_line_id"_s, planned.first().first},
                                       {u"quantity_milliunits"_s, planned.first().second / 2}}));
            if (stage % 2 == 0) {
                events.append(event(nextId(), u"return_received"_s,
                                    Record{{u"declaration_id"_s, back},
                                           {u"quantity_milliunits"_s, planned.first().second / 2},
                                           {u"condition"_s, u"sellable"_s}}));
            }
        }
    } else if (courier >= 0 && stage >= 30) {
        const QString defer = nextId();
        events.append(event(defer, u"defer"_s, Record{{u"until_at"_s, u"2024-05-16"_s}}));
        if (stage >= 35)
            events.append(event(nextId(), u"defer_confirmed"_s, Record{{u"declaration_id"_s, defer}}));
    } else if (stage < 5) {
        status = percent(random) < 50 ? u"cancelled"_s : u"failed"_s;
    }

    const bool sold = (status == u"delivered" || status == u"partially_delivered") && !confirmationPending;
    const qint64 soldAmount = sold ? total : 0;
    const Record financial{
        {u"currency_code"_s, u"XOF"_s},
        {u"invoice_total_minor"_s, QString::number(total)},
        {u"invoice_extra_minor"_s, u"0"_s},
        {u"planned_minor"_s, QString::number(total)},
        {u"confirmed_sales_minor"_s, QString::number(soldAmount)},
        {u"cash_declared_minor"_s, QString::number(stage >= 60 && courier >= 0 ? total : 0)},
        {u"deposited_minor"_s, QString::number(deposited)},
        {u"cash_to_deposit_minor"_s, QString::number(std::max<qint64>(soldAmount - deposited, 0))},
        {u"uncollected_sales_minor"_s, u"0"_s},
        {u"unsold_minor"_s, QString::number(sold ? 0 : total)},
        {u"cancelled_minor"_s, QString::number(status == u"cancelled" ? total : 0)},
        {u"sale_confirmation_pending_minor"_s, QString::number(confirmationPending ? total : 0)},
        {u"remaining_minor"_s, QString::number(total - deposited)},
    };

    Record row{
        {u"delivery_id"_s, deliveryId},
        {u"revision"_s, 1 + static_cast<int>(events.size())},
        {u"order_id"_s, u"CMD-%1"_s.arg(100000 + index)},
        {u"invoice_number"_s, u"FAC-2024-%1"_s.arg(index, 6, 10, QChar(u'0'))},
        {u"status"_s, status},
        {u"is_mine"_s, courier == 0},
        {u"has_custody"_s, custody && status == u"in_transit"},
        {u"is_on_hold"_s, courier >= 0 && stage >= 30 && stage < 35},
        {u"can_claim"_s, courier < 0 && status == u"planned"},
        {u"courier_member_id"_s, courier >= 0 ? QJsonValue(courierId(courier)) : QJsonValue()},
        {u"courier_name"_s, courier >= 0 ? QJsonValue(u"Livreur %1 KOUASSI"_s.arg(courier)) : QJsonValue()},
        {u"dispatched_at"_s, custody ? QJsonValue(u"2024-05-15T08:00:00.000000Z"_s) : QJsonValue()},
        {u"delivery_confirmation_pending"_s, confirmationPending},
        {u"invoice_voided"_s, percent(random) == 0},
        {u"last_activity_at"_s, u"2024-05-15T10:05:00.000000Z"_s},
        {u"stock_binding_required"_s, false},
        {u"lines"_s, lines},
        {u"events"_s, events},
        {u"financial"_s, financial},
        {u"recipient"_s, Record{{u"name"_s, u"Client %1"_s.arg(index)}, {u"phone"_s, u"+225 07 00 00 00"_s}}},
        {u"address"_s, Record{{u"street_line"_s, u"Rue 12"_s},
                              {u"district"_s, u"Cocody"_s},
                              {u"city"_s, u"Abidjan"_s},
                              {u"country_code"_s, u"CI"_s},
                              {u"instructions"_s, u""_s}}},
    };
    // The backend sends its own workflow status; half the rows leave it to the client rules.
    if (index % 2 == 0)
        row.insert(u"workflow_status"_s, deliveryWorkflowStatus(row));
    return row;
}

const Records& feed() {
    static const Records rows = [] {
        std::mt19937 random(20240515);
        Records generated;
        generated.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i)
            generated.append(generateRow(i, random));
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
        criteria.courier = courierId(3);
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
    const QString courier = courierId(3);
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
