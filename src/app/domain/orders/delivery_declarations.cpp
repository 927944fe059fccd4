/*
 * Finds the declaration events of a delivery row that still wait for confirmation or reception.
 * readDeclarations reads the row's events strictly, tags each with its kind, and collects the
 * confirmation and reception events into lists. Each declaration is then checked against them: a
 * status against the largest confirmed quantity of each line, a deferral against a confirmation
 * naming its id, and cash or a return against the sum received for it. pendingDeliveryDeclarations
 * returns the waiting events and lets errors escape; pendingDeliveryDeclarationPositions returns
 * their indices and a status flag, or none on malformed data.
 */
#include "domain/orders/delivery_declarations.h"

#include "domain/money/delivery_money.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The message carried by every TypeError raised in this file.
const QString malformedEvent = u"invalid_delivery_event"_s;

// A missing key reads like null, so that two missing identifiers compare equal.
QJsonValue valueOf(const Record& record, QStringView key) {
    const QJsonValue value = record.value(key);
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Quantities and amounts of events are JSON integers; null or missing counts as 0.
qint64 integerOf(const Record& record, QStringView key) {
    const QJsonValue value = record.value(key);
    if (value.isNull() || value.isUndefined())
        return 0;
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 number = value.toInteger(sentinel);
    if (!value.isDouble() || (number == sentinel && value.toInteger(0) != sentinel))
        throw TypeError(malformedEvent);
    return number;
}

// A null or missing payload reads as an empty record; any other non-object throws.
Record payloadOf(const Record& event) {
    const QJsonValue payload = event.value(u"payload");
    if (payload.isNull() || payload.isUndefined())
        return {};
    if (!payload.isObject())
        throw TypeError(malformedEvent);
    return payload.toObject();
}

// A null or missing list is empty. A non-array, or any item that is not an object, throws for the
// whole list.
Records strictListOf(const Record& record, QStringView key) {
    const QJsonValue value = record.value(key);
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isArray())
        throw TypeError(malformedEvent);
    const QJsonArray array = value.toArray();
    Records result;
    result.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            throw TypeError(malformedEvent);
        result.append(item.toObject());
    }
    return result;
}

// Largest confirmed quantity per order line over every "delivery_confirmed" event of the row.
// A malformed quantity only fails the lines that actually look it up.
class ConfirmedQuantities {
public:
    // Malformed payloads or line lists throw right here. Only malformed quantities are deferred,
    // marked on their entry.
    explicit ConfirmedQuantities(const Records& confirmations) {
        for (const Record& confirmation : confirmations) {
            for (const Record& line : strictListOf(payloadOf(confirmation), u"lines"))
                add(valueOf(line, u"order_line_id"), line);
        }
    }

    // A line never confirmed counts as 0 confirmed. A line whose confirmations include a malformed
    // quantity throws only when it is looked up.
    qint64 of(const QJsonValue& lineId) const {
        for (const Entry& entry : m_entries) {
            if (entry.lineId == lineId) {
                if (entry.malformed)
                    throw TypeError(malformedEvent);
                return entry.largest;
            }
        }
        return 0;
    }

private:
    struct Entry {
        QJsonValue lineId;
        qint64 largest = 0;
        bool malformed = false;
    };

    // The first quantity seen for a line is taken as is, so a first negative value is not raised
    // to the 0 default. Later ones keep the maximum: 2000, 3000 and 1500 give 3000. The pointer
    // into m_entries is used before any other append, so it stays valid. Lines without an id all
    // share the null entry.
    void add(const QJsonValue& lineId, const Record& line) {
        Entry* entry = nullptr;
        for (Entry& candidate : m_entries) {
            if (candidate.lineId == lineId) {
                entry = &candidate;
                break;
            }
        }
        bool fresh = false;
        if (!entry) {
            m_entries.append(Entry{lineId});
            entry = &m_entries.last();
            fresh = true;
        }
        try {
            const qint64 quantity = integerOf(line, u"quantity_milliunits");
            entry->largest = fresh ? quantity : std::max(entry->largest, quantity);
        } catch (const TypeError&) {
            entry->malformed = true;
        }
    }

    QList<Entry> m_entries;
};

enum class Kind {
    other,
    status,
    defer,
    cashDeclared,
    returnDeclared,
    deliveryConfirmed,
    deferConfirmed,
    cashReceived,
    returnReceived
};

// A non-string or unknown kind is `other`, which is never pending.
Kind kindOf(const Record& event) {
    const QJsonValue value = event.value(u"kind");
    if (!value.isString())
        return Kind::other;
    const QString kind = value.toString();
    static constexpr std::pair<QStringView, Kind> kinds[] = {
        {u"status", Kind::status},
        {u"defer", Kind::defer},
        {u"cash_declared", Kind::cashDeclared},
        {u"return_declared", Kind::returnDeclared},
        {u"delivery_confirmed", Kind::deliveryConfirmed},
        {u"defer_confirmed", Kind::deferConfirmed},
        {u"cash_received", Kind::cashReceived},
        {u"return_received", Kind::returnReceived},
    };
    for (const auto& [name, code] : kinds) {
        if (kind == name)
            return code;
    }
    return Kind::other;
}

// The confirmed quantities are built lazily, on the first status declaration that needs them. A
// row without such declarations never reads confirmation lines, and a malformed confirmation
// throws only then.
struct RowEvents {
    QList<std::pair<Record, Kind>> events;
    Records deliveryConfirmations;
    Records deferConfirmations;
    Records cashReceptions;
    Records returnReceptions;
    std::optional<ConfirmedQuantities> confirmed;

    const ConfirmedQuantities& confirmedQuantities() {
        if (!confirmed)
            confirmed.emplace(deliveryConfirmations);
        return *confirmed;
    }
};

// Only declared "delivered" and "partially_delivered" statuses can be pending, and only while some
// declared line is above its largest confirmed quantity. A declared 3000 with confirmations of
// 2000 and 2500 stays pending.
bool isStatusPending(const Record& payload, RowEvents& row) {
    const QJsonValue status = payload.value(u"status");
    if (!status.isString())
        return false;
    const QString declared = status.toString();
    if (declared != u"delivered" && declared != u"partially_delivered")
        return false;
    for (const Record& line : strictListOf(payload, u"lines")) {
        const qint64 quantity = integerOf(line, u"quantity_milliunits");
        // The largest confirmation counts, not the sum: each confirmation restates the line's total.
        if (row.confirmedQuantities().of(valueOf(line, u"order_line_id")) < quantity)
            return true;
    }
    return false;
}

// A deferral waits until a defer confirmation's declaration_id equals its id. Missing values both
// read as null, so an event without an id matches any confirmation without a declaration_id.
bool isUnconfirmedDeferral(const Record& event, const Records& confirmations) {
    const QJsonValue id = valueOf(event, u"id");
    for (const Record& confirmation : confirmations) {
        if (valueOf(payloadOf(confirmation), u"declaration_id") == id)
            return false;
    }
    return true;
}

// Receptions for the same declaration are summed, and the declaration is pending only while the
// sum is below the declared amount. A declared 10000 with receptions of 4000 and 6000 is done, and
// so is any overpayment.
bool isPartlyReceived(const Record& event, const Records& receptions, QStringView key) {
    const Record payload = payloadOf(event);
    const QJsonValue id = valueOf(event, u"id");
    MinorAmount received = 0;
    for (const Record& reception : receptions) {
        const Record receptionPayload = payloadOf(reception);
        if (valueOf(receptionPayload, u"declaration_id") == id)
            received += integerOf(receptionPayload, key);
    }
    return received < integerOf(payload, key);
}

bool isPending(const Record& event, Kind kind, RowEvents& row) {
    switch (kind) {
    case Kind::status:
        return isStatusPending(payloadOf(event), row);
    case Kind::defer:
        return isUnconfirmedDeferral(event, row.deferConfirmations);
    case Kind::cashDeclared:
        return isPartlyReceived(event, row.cashReceptions, u"amount_minor");
    case Kind::returnDeclared:
        return isPartlyReceived(event, row.returnReceptions, u"quantity_milliunits");
    default:
        return false;
    }
}

} // namespace

namespace {

// The events of the row with the positions of those still waiting; throws as pendingDeliveryDeclarations.
std::pair<Records, DeliveryPendingDeclarations> readDeclarations(const Record& row) {
    // Events keep their row order, so each pending position indexes into the same strict list that
    // is returned with it.
    RowEvents events;
    Records all = strictListOf(row, u"events");
    events.events.reserve(all.size());
    for (const Record& event : std::as_const(all)) {
        const Kind kind = kindOf(event);
        events.events.append({event, kind});
        if (kind == Kind::deliveryConfirmed)
            events.deliveryConfirmations.append(event);
        else if (kind == Kind::deferConfirmed)
            events.deferConfirmations.append(event);
        else if (kind == Kind::cashReceived)
            events.cashReceptions.append(event);
        else if (kind == Kind::returnReceived)
            events.returnReceptions.append(event);
    }
    DeliveryPendingDeclarations pending;
    for (qsizetype i = 0; i < events.events.size(); ++i) {
        const auto& [event, kind] = events.events.at(i);
        if (isPending(event, kind, events)) {
            pending.positions.append(i);
            // The flag becomes true as soon as any pending event is a status declaration.
            pending.status = pending.status || kind == Kind::status;
        }
    }
    return {std::move(all), std::move(pending)};
}

} // namespace

// Returns the waiting events in row order; a TypeError or FormatError from malformed events
// propagates to the caller.
Records pendingDeliveryDeclarations(const Record& row) {
    const auto [events, pending] = readDeclarations(row);
    Records result;
    result.reserve(pending.positions.size());
    for (const qsizetype position : pending.positions)
        result.append(events.at(position));
    return result;
}

// Malformed events give none rather than an empty result, so a caller can tell "nothing pending"
// from "unreadable".
std::optional<DeliveryPendingDeclarations> pendingDeliveryDeclarationPositions(const Record& row) {
    try {
        return readDeclarations(row).second;
    } catch (const TypeError&) {
    } catch (const FormatError&) {
    }
    return std::nullopt;
}
