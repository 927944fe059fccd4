/*
 * Builds synthetic delivery rows in the shape of the backend feed, for benchmarks.
 * generatedDeliveryRow draws from the caller's generator a courier (none in about one row in five)
 * and a stage from 0 to 99. It then adds events in order for each threshold the stage passes.
 * Status, flags and financial figures come from the same choices, so they agree with the events.
 * The same seed with the same indexes gives the same rows, as long as the order of random draws
 * stays unchanged.
 */
#pragma once

// Delivery rows shaped like the backend's feed, generated from a seed: every stage of an order's life
// (claimed, declared delivered wholly or partly, confirmed, cash declared and received in parts,
// deferred, goods returned), for benchmarks.

#include "domain/records/record.h"

#include <QJsonArray>
#include <QString>
#include <random>

namespace generated_rows {
using namespace Qt::StringLiterals;

// Couriers are numbered 0 to 23; courier 0 is the one marked is_mine.
inline constexpr int courierCount = 24;

// Fills a 36-character string in the 8-4-4-4-12 layout of a UUID with random lowercase hex digits,
// keeping dashes at 8, 13, 18 and 23.
inline QString generatedIdentifier(std::mt19937& random) {
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString text(36, u'-');
    for (int i = 0; i < 36; ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23)
            text[i] = QChar(hex[random() % 16]);
    }
    return text;
}

// The index is padded to 12 decimal digits as the last group; e.g. index 3 ends in "000000000003",
// so a courier keeps the same id across rows.
inline QString generatedCourierId(int index) {
    return u"c0ffee00-0000-4000-8000-%1"_s.arg(index, 12, 10, QChar(u'0'));
}

// Every event gets the same fixed timestamps and a null reason; only id, kind and payload vary.
inline Record generatedEvent(const QString& id, const QString& kind, const Record& payload) {
    return Record{{u"id"_s, id},
                  {u"kind"_s, kind},
                  {u"payload"_s, payload},
                  {u"occurred_at"_s, u"2024-05-15T10:05:00.000000Z"_s},
                  {u"occurred_local"_s, u"15/05/2024 11:05"_s},
                  {u"reason"_s, QJsonValue::Null}};
}

// One order somewhere along its life: claimed, declared delivered (wholly or partly), confirmed,
// cash declared and received in parts, deferred, goods returned.
inline Record generatedDeliveryRow(int index, std::mt19937& random) {
    std::uniform_int_distribution<int> percent(0, 99);
    const QString deliveryId = generatedIdentifier(random);
    // The second draw is made only for rows that get a courier, so every later draw shifts with
    // this choice.
    const int courier = percent(random) < 20 ? -1 : static_cast<int>(random() % courierCount);
    // Thresholds: 15 claimed, 30 to 39 deferred, 40 declared delivered, 55 confirmed, 60 cash
    // declared, 70 half the cash received, 85 all of it. These steps need a courier. Below 5, the
    // row is cancelled or failed in either case.
    const int stage = percent(random);

    QJsonArray lines;
    const int lineCount = 1 + static_cast<int>(random() % 4);
    QList<std::pair<QString, qint64>> planned;
    for (int l = 0; l < lineCount; ++l) {
        const QString lineId = generatedIdentifier(random);
        // Quantities are in thousandths, 1000 to 5000, i.e. one to five whole units, so halving
        // keeps whole hundreds.
        const qint64 quantity = 1000 * (1 + static_cast<qint64>(random() % 5));
        planned.append({lineId, quantity});
        lines.append(Record{{u"order_line_id"_s, lineId},
                            {u"label"_s, u"Article %1"_s.arg(l + 1)},
                            {u"planned_quantity_milliunits"_s, quantity},
                            {u"delivered_quantity_milliunits"_s, stage >= 40 ? quantity : 0}});
    }

    QJsonArray events;
    int eventNumber = 0;
    // Event ids read "<index>-e<n>", numbered from 1 within the row; e.g. row 7 gets "7-e1",
    // "7-e2".
    auto nextId = [&] { return u"%1-e%2"_s.arg(index).arg(++eventNumber); };
    QString status = u"planned"_s;
    bool custody = false;
    if (courier >= 0 && stage >= 15) {
        events.append(generatedEvent(nextId(), u"claim"_s, {}));
        status = u"in_transit"_s;
        custody = true;
    }
    // Invoice total in minor units, 5000 to 204000 in steps of 1000.
    const qint64 total = 1000 * (5 + static_cast<qint64>(random() % 200));
    qint64 deposited = 0;
    bool confirmationPending = false;
    if (courier >= 0 && stage >= 40) {
        // One declaration in four is partial; each line then declares half its planned quantity.
        const bool partial = percent(random) < 25;
        QJsonArray declaredLines, confirmedLines;
        for (const auto& [lineId, quantity] : std::as_const(planned)) {
            const qint64 declared = partial ? quantity / 2 : quantity;
            declaredLines.append(Record{{u"order_line_id"_s, lineId}, {u"quantity_milliunits"_s, declared}});
            confirmedLines.append(Record{{u"order_line_id"_s, lineId}, {u"quantity_milliunits"_s, declared}});
        }
        const QString declaration = nextId();
        events.append(
            generatedEvent(declaration, u"status"_s,
                           Record{{u"status"_s, partial ? u"partially_delivered"_s : u"delivered"_s},
                                  {u"lines"_s, declaredLines},
                                  {u"proof"_s, u"Remis au client"_s}}));
        status = partial ? u"partially_delivered"_s : u"delivered"_s;
        // Stages 40 to 54 stay declared but unconfirmed, which later marks the whole total as
        // pending confirmation.
        if (stage >= 55) {
            events.append(
                generatedEvent(nextId(), u"delivery_confirmed"_s,
                               Record{{u"declaration_id"_s, declaration}, {u"lines"_s, confirmedLines}}));
        } else {
            confirmationPending = true;
        }
        if (stage >= 60) {
            const QString cash = nextId();
            events.append(generatedEvent(cash, u"cash_declared"_s,
                                         Record{{u"amount_minor"_s, total}, {u"currency_code"_s, u"XOF"_s}}));
            if (stage >= 70) {
                // Matches the receipts added below: half the total from stage 70, all of it from
                // 85.
                deposited = stage >= 85 ? total : total / 2;
                events.append(generatedEvent(nextId(), u"cash_received"_s,
                                             Record{{u"declaration_id"_s, cash},
                                                    {u"amount_minor"_s, total / 2},
                                                    {u"currency_code"_s, u"XOF"_s}}));
                if (stage >= 85) {
                    // The second receipt is the total minus the first half, so the two sum to the
                    // total; e.g. 7000 gives 3500 and 3500.
                    events.append(generatedEvent(nextId(), u"cash_received"_s,
                                                 Record{{u"declaration_id"_s, cash},
                                                        {u"amount_minor"_s, total - total / 2},
                                                        {u"currency_code"_s, u"XOF"_s}}));
                }
            }
        }
        // A partial delivery declares a return of half the first line's planned quantity; it is
        // received only on even stages.
        if (partial) {
            const QString back = nextId();
            events.append(generatedEvent(back, u"return_declared"_s,
                                         Record{{u"order_line_id"_s, planned.first().first},
                                                {u"quantity_milliunits"_s, planned.first().second / 2}}));
            if (stage % 2 == 0) {
                events.append(generatedEvent(nextId(), u"return_received"_s,
                                             Record{{u"declaration_id"_s, back},
                                                    {u"quantity_milliunits"_s, planned.first().second / 2},
                                                    {u"condition"_s, u"sellable"_s}}));
            }
        }
    } else if (courier >= 0 && stage >= 30) {
        // Reached only by claimed rows at stages 30 to 39, since 40 and above took the branch
        // above; the deferral is confirmed from 35 on and the status stays in_transit.
        const QString defer = nextId();
        events.append(generatedEvent(defer, u"defer"_s, Record{{u"until_at"_s, u"2024-05-16"_s}}));
        if (stage >= 35)
            events.append(
                generatedEvent(nextId(), u"defer_confirmed"_s, Record{{u"declaration_id"_s, defer}}));
    } else if (stage < 5) {
        // Rows with stage below 5 never get events, with or without a courier.
        status = percent(random) < 50 ? u"cancelled"_s : u"failed"_s;
    }

    // A sale counts only once delivered and confirmed. E.g. with a total of 10000, stage 45 gives
    // unsold 10000 and pending 10000. Stage 72 gives sales 10000, deposited 5000, 5000 to deposit
    // and 5000 remaining.
    const bool sold = (status == u"delivered" || status == u"partially_delivered") && !confirmationPending;
    const qint64 soldAmount = sold ? total : 0;
    // Amounts here are decimal strings, unlike the event payloads, where they are numbers.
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

    // revision is one more than the event count. has_custody covers claimed rows at stages 15 to
    // 39, deferred ones included. is_on_hold covers only the unconfirmed deferrals at 30 to 34.
    // About one row in a hundred has a voided invoice. Index 42 gives CMD-100042 and
    // FAC-2024-000042.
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
        {u"courier_member_id"_s, courier >= 0 ? QJsonValue(generatedCourierId(courier)) : QJsonValue()},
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

} // namespace generated_rows

using generated_rows::generatedDeliveryRow;
