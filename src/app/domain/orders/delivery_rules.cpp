/*
 * Derives an order's workflow status from its row, and reads the rights of a scope. workflowOf
 * prefers a known workflow_status; otherwise it maps the raw status using custody and dispatch,
 * and for delivered it decides deposited from the amounts. Both deliveryWorkflowStatus overloads
 * go through it. The workflowTexts order must match the DeliveryWorkflowStatus enum, since text
 * and status convert by index. The remaining helpers drop voided rows, read the supervise and
 * claim rights, and compare can_ flags between two scopes.
 */
#include "domain/orders/delivery_rules.h"

#include <QSet>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Entry i is the wire text of enum value i; other, the eighth value, has no entry.
constexpr std::array<QStringView, 7> workflowTexts{
    u"planned",          u"assigned",  u"delivered",           u"deposited",
    u"recovery_pending", u"cancelled", u"partially_delivered",
};

using Field = DeliveryAmountField;

// Deposited requires no pending confirmation, positive confirmed sales and deposit, a deposit at
// least equal to confirmed sales, and zero in each of the four outstanding amounts. For example,
// confirmed 100 and deposited 120 with all four at zero gives true; deposited 80 gives false.
bool isDeposited(const Record& row, const DeliveryAmounts& amounts) {
    if (isTrue(row, u"delivery_confirmation_pending"))
        return false;
    if (!amounts.isPositive(Field::confirmedSales) || !amounts.isPositive(Field::deposited))
        return false;
    if (amounts[Field::deposited].value() < amounts[Field::confirmedSales].value())
        return false;
    for (const Field field :
         {Field::cashToDeposit, Field::uncollectedSales, Field::unsold, Field::saleConfirmationPending}) {
        if (!amounts.isZero(field))
            return false;
    }
    return true;
}

bool isNullOrAbsent(const Record& row, QStringView key) {
    const QJsonValue value = row.value(key);
    return value.isNull() || value.isUndefined();
}

// The status, and for an unknown raw status its text.
DeliveryWorkflowStatus workflowOf(const Record& row, const DeliveryAmounts* amounts, QString* unknown) {
    using Status = DeliveryWorkflowStatus;
    const QJsonValue workflow = row.value(u"workflow_status");
    // A workflow_status naming a known status wins, while an unknown one falls through to the raw
    // status.
    if (workflow.isString()) {
        const Status status = deliveryWorkflowStatusOf(workflow.toString());
        if (status != Status::other)
            return status;
    }
    const QJsonValue statusValue = row.value(u"status");
    // A missing or non-string status counts as planned.
    if (!statusValue.isString())
        return Status::planned;
    const QString status = statusValue.toString();
    // in_transit maps to assigned whatever the custody flag says.
    if (status == u"in_transit")
        return Status::assigned;
    if (status == u"planned" || status == u"assigned" || status == u"ready_for_pickup")
        return isTrue(row, u"has_custody") ? Status::assigned : Status::planned;
    if (status == u"failed" || status == u"cancelled" || status == u"returned") {
        // Goods that never left the depot are simply cancelled; goods out there must come back.
        if (!isTrue(row, u"has_custody") && isNullOrAbsent(row, u"dispatched_at"))
            return Status::cancelled;
        return Status::recoveryPending;
    }
    // Other raw texts such as "deposited" map by name. Anything unknown becomes other, and its
    // text is kept when the caller passes a place for it.
    if (status != u"delivered") {
        const Status known = deliveryWorkflowStatusOf(status);
        if (known == Status::other && unknown)
            *unknown = status;
        return known;
    }
    // The string overload passes no amounts, so the financial block is parsed here.
    const bool deposited = amounts ? isDeposited(row, *amounts)
                                   : isDeposited(row, DeliveryAmounts::parse(row.value(u"financial")));
    return deposited ? Status::deposited : Status::delivered;
}

} // namespace

QStringView deliveryWorkflowStatusText(DeliveryWorkflowStatus status) {
    const auto index = static_cast<std::size_t>(status);
    // Guards the other value, which lies past the end of the array.
    return index < workflowTexts.size() ? workflowTexts[index] : QStringView();
}

DeliveryWorkflowStatus deliveryWorkflowStatusOf(QStringView text) {
    for (std::size_t i = 0; i < workflowTexts.size(); ++i) {
        if (workflowTexts[i] == text)
            return static_cast<DeliveryWorkflowStatus>(i);
    }
    return DeliveryWorkflowStatus::other;
}

QString deliveryWorkflowStatus(const Record& row) {
    QString unknown;
    const DeliveryWorkflowStatus status = workflowOf(row, nullptr, &unknown);
    // Only the unknown-status branch returns other, and that branch always fills in unknown, so
    // the raw text comes back.
    return status == DeliveryWorkflowStatus::other ? unknown : deliveryWorkflowStatusText(status).toString();
}

DeliveryWorkflowStatus deliveryWorkflowStatus(const Record& row, const DeliveryAmounts& amounts) {
    return workflowOf(row, &amounts, nullptr);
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

bool canSuperviseDeliveries(const std::optional<Record>& scope) {
    return scope && (isTrue(*scope, u"can_supervise") || isTrue(*scope, u"can_manage") ||
                     isTrue(*scope, u"can_assign"));
}

bool isDeliveryStaffScope(const std::optional<Record>& scope) {
    // can_assign rules the user out even when they can also supervise or manage.
    if (scope && isTrue(*scope, u"can_assign"))
        return false;
    return canSuperviseDeliveries(scope);
}

// A claim requires can_claim, no custody, a visible courier key, a status of planned, assigned or
// ready_for_pickup, and either no courier or is_mine.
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
    return courier.isNull() || isTrue(row, u"is_mine");
}

bool deliveryCapabilitiesChanged(const std::optional<Record>& previous, const std::optional<Record>& next) {
    const Record before = previous.value_or(Record{});
    const Record after = next.value_or(Record{});
    QSet<QString> keys;
    // Gathers every can_ key from both scopes and compares isTrue for each. A flag present in only
    // one scope therefore counts as a change only when it is true there.
    for (const Record* record : {&before, &after}) {
        for (auto it = record->begin(); it != record->end(); ++it) {
            if (it.key().startsWith(u"can_"))
                keys.insert(it.key());
        }
    }
    for (const QString& key : std::as_const(keys)) {
        if (isTrue(before, key) != isTrue(after, key))
            return true;
    }
    return false;
}
