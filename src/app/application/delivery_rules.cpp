/*
 * Derives what the delivery screens show from rows and scopes: an order's workflow status, the
 * orders left visible, and which actions the user may take. The status is taken from
 * workflow_status when that holds a known value, and otherwise mapped from the raw status,
 * custody, dispatch time and the financial amounts. Amounts are read as minor units through
 * deliveryMinorAmount, and an unreadable amount counts as missing.
 */
#include "application/delivery_rules.h"

#include "application/delivery_money.h"
#include "application/format_error.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The seven values accepted from workflow_status as they stand.
bool isWorkflowStatus(QStringView status) {
    return status == u"planned" || status == u"assigned" || status == u"delivered" ||
           status == u"deposited" || status == u"recovery_pending" || status == u"cancelled" ||
           status == u"partially_delivered";
}

// The value turned into text and read as an integer; missing, null and unparsable values have none.
std::optional<MinorAmount> amountIn(const Record& financial, QStringView key) {
    const QJsonValue value = financial.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QString text = jsonText(value);
    if (text.isEmpty())
        return std::nullopt;
    try {
        // A FormatError from parsing means no amount; any other exception passes on.
        return deliveryMinorAmount(QStringView(text));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

bool isZero(const std::optional<MinorAmount>& amount) {
    return amount && amount->is_zero();
}

// Deposited needs confirmed sales above zero, a positive deposit at least as large, and each
// outstanding amount present and zero; e.g. sales 1000 and deposit 1000 with cash_to_deposit_minor
// missing is not deposited, since a missing amount is not zero.
bool isDeposited(const Record& row) {
    if (isTrue(row, u"delivery_confirmation_pending"))
        return false;
    const Record financial = recordOf(row, u"financial");
    const std::optional<MinorAmount> sold = amountIn(financial, u"confirmed_sales_minor");
    if (!sold || *sold <= 0)
        return false;
    const std::optional<MinorAmount> deposited = amountIn(financial, u"deposited_minor");
    if (!deposited || *deposited <= 0 || *deposited < *sold)
        return false;
    for (const QStringView key : {u"cash_to_deposit_minor", u"uncollected_sales_minor", u"unsold_minor",
                                  u"sale_confirmation_pending_minor"}) {
        if (!isZero(amountIn(financial, key)))
            return false;
    }
    return true;
}

bool isNullOrAbsent(const Record& row, QStringView key) {
    const QJsonValue value = row.value(key);
    return value.isNull() || value.isUndefined();
}

} // namespace

QString deliveryWorkflowStatus(const Record& row) {
    const QJsonValue workflow = row.value(u"workflow_status");
    // A known workflow_status wins; an unknown or non-string one falls back to mapping the raw
    // status.
    if (workflow.isString()) {
        const QString text = workflow.toString();
        if (isWorkflowStatus(text))
            return text;
    }
    const QJsonValue statusValue = row.value(u"status");
    // A row without a string status is treated as planned.
    if (!statusValue.isString())
        return u"planned"_s;
    const QString status = statusValue.toString();
    if (status == u"in_transit")
        return u"assigned"_s;
    if (status == u"planned" || status == u"assigned" || status == u"ready_for_pickup")
        return isTrue(row, u"has_custody") ? u"assigned"_s : u"planned"_s;
    if (status == u"failed" || status == u"cancelled" || status == u"returned") {
        // Goods that never left the depot are simply cancelled; goods out there must come back.
        if (!isTrue(row, u"has_custody") && isNullOrAbsent(row, u"dispatched_at"))
            return u"cancelled"_s;
        return u"recovery_pending"_s;
    }
    // Unknown raw statuses pass through unchanged.
    if (status != u"delivered")
        return status;
    return isDeposited(row) ? u"deposited"_s : u"delivered"_s;
}

Records deliveryOrdersShown(const Records& rows) {
    Records shown;
    shown.reserve(rows.size());
    for (const Record& row : rows) {
        if (!isTrue(row, u"invoice_voided"))
            shown.append(row);
    }
    return shown;
}

// Any one of the three flags is enough; no scope allows nothing.
bool canSuperviseDeliveries(const std::optional<Record>& scope) {
    return scope && (isTrue(*scope, u"can_supervise") || isTrue(*scope, u"can_manage") ||
                     isTrue(*scope, u"can_assign"));
}

bool isDeliveryStaffScope(const std::optional<Record>& scope) {
    // Users who can assign are excluded, so this means supervising without assigning.
    if (scope && isTrue(*scope, u"can_assign"))
        return false;
    return canSuperviseDeliveries(scope);
}

bool canTakeDelivery(const Record& row) {
    if (!isTrue(row, u"can_claim") || isTrue(row, u"has_custody"))
        return false;
    // An absent key means the assignment is hidden from this user: never offer the claim then.
    const QJsonValue courier = row.value(u"courier_member_id");
    if (courier.isUndefined())
        return false;
    const QJsonValue statusValue = row.value(u"status");
    if (!statusValue.isString())
        return false;
    const QString status = statusValue.toString();
    if (status != u"planned" && status != u"assigned" && status != u"ready_for_pickup")
        return false;
    // Claimable when unassigned (null courier) or already assigned to this user; e.g. status
    // "assigned" with another courier and is_mine false is refused.
    return courier.isNull() || isTrue(row, u"is_mine");
}

bool deliveryCapabilitiesChanged(const std::optional<Record>& previous, const std::optional<Record>& next) {
    // A missing scope is compared as an empty record, so every flag reads as not true there.
    const Record before = previous.value_or(Record{});
    const Record after = next.value_or(Record{});
    QSet<QString> keys;
    for (const Record* record : {&before, &after}) {
        for (auto it = record->begin(); it != record->end(); ++it) {
            if (it.key().startsWith(u"can_"))
                keys.insert(it.key());
        }
    }
    for (const QString& key : std::as_const(keys)) {
        // Compared through isTrue: a flag going from false to absent is no change, while true to
        // absent is.
        if (isTrue(before, key) != isTrue(after, key))
            return true;
    }
    return false;
}
