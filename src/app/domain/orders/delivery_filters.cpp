/*
 * Gives each of the three filter enums a display label and a wire name, and holds the rules that
 * test DeliveryOrderFacts against them. Each Record overload derives the facts first and then
 * applies the same rule. DeliveryCourierOptions keeps courier choices as key and label pairs in
 * insertion order, with a hash from key to position. deliveryCourierOptions fills it with two
 * fixed entries first.
 */
#include "domain/orders/delivery_filters.h"

using namespace Qt::StringLiterals;

QString deliveryAssignmentFilterLabel(DeliveryAssignmentFilter filter) {
    switch (filter) {
    case DeliveryAssignmentFilter::ready:
        return u"À prendre"_s;
    case DeliveryAssignmentFilter::all:
        return u"Toutes"_s;
    case DeliveryAssignmentFilter::mine:
        return u"Affectées à moi"_s;
    case DeliveryAssignmentFilter::assigned:
        return u"Affectées"_s;
    case DeliveryAssignmentFilter::unassigned:
        return u"Non affectées"_s;
    }
    // Reached only for a value outside the listed cases.
    return {};
}

QString deliverySupervisionStateLabel(DeliverySupervisionState state) {
    switch (state) {
    case DeliverySupervisionState::all:
        return u"Tous les états"_s;
    case DeliverySupervisionState::awaitingPickup:
        return u"À prendre"_s;
    case DeliverySupervisionState::inTransit:
        return u"Attribué"_s;
    case DeliverySupervisionState::onHold:
        return u"Suspendues"_s;
    case DeliverySupervisionState::delivered:
        return u"Livré"_s;
    case DeliverySupervisionState::failed:
        return u"À récupérer"_s;
    // Both states share one label but keep distinct names below, and expectedWorkflowStatus maps
    // both to the same status, so they match the same rows.
    case DeliverySupervisionState::cancelled:
    case DeliverySupervisionState::returned:
        return u"Annulé"_s;
    case DeliverySupervisionState::deposited:
        return u"Déposé"_s;
    }
    return {};
}

QString deliveryFinancialFilterLabel(DeliveryFinancialFilter filter) {
    switch (filter) {
    case DeliveryFinancialFilter::all:
        return u"Tous les flux"_s;
    case DeliveryFinancialFilter::salePending:
        return u"Ventes à confirmer"_s;
    case DeliveryFinancialFilter::sold:
        return u"Ventes confirmées"_s;
    case DeliveryFinancialFilter::cashDue:
        return u"Espèces à déposer"_s;
    case DeliveryFinancialFilter::deposited:
        return u"Dépôts reçus"_s;
    case DeliveryFinancialFilter::unsold:
        return u"Pas encore vendu"_s;
    case DeliveryFinancialFilter::cancelled:
        return u"Montants annulés"_s;
    }
    return {};
}

QString deliveryAssignmentFilterName(DeliveryAssignmentFilter filter) {
    switch (filter) {
    case DeliveryAssignmentFilter::ready:
        return u"ready"_s;
    case DeliveryAssignmentFilter::all:
        return u"all"_s;
    case DeliveryAssignmentFilter::mine:
        return u"mine"_s;
    case DeliveryAssignmentFilter::assigned:
        return u"assigned"_s;
    case DeliveryAssignmentFilter::unassigned:
        return u"unassigned"_s;
    }
    return {};
}

QString deliverySupervisionStateName(DeliverySupervisionState state) {
    switch (state) {
    case DeliverySupervisionState::all:
        return u"all"_s;
    case DeliverySupervisionState::awaitingPickup:
        return u"awaitingPickup"_s;
    case DeliverySupervisionState::inTransit:
        return u"inTransit"_s;
    case DeliverySupervisionState::onHold:
        return u"onHold"_s;
    case DeliverySupervisionState::delivered:
        return u"delivered"_s;
    case DeliverySupervisionState::failed:
        return u"failed"_s;
    case DeliverySupervisionState::cancelled:
        return u"cancelled"_s;
    case DeliverySupervisionState::returned:
        return u"returned"_s;
    case DeliverySupervisionState::deposited:
        return u"deposited"_s;
    }
    return {};
}

QString deliveryFinancialFilterName(DeliveryFinancialFilter filter) {
    switch (filter) {
    case DeliveryFinancialFilter::all:
        return u"all"_s;
    case DeliveryFinancialFilter::salePending:
        return u"salePending"_s;
    case DeliveryFinancialFilter::sold:
        return u"sold"_s;
    case DeliveryFinancialFilter::cashDue:
        return u"cashDue"_s;
    case DeliveryFinancialFilter::deposited:
        return u"deposited"_s;
    case DeliveryFinancialFilter::unsold:
        return u"unsold"_s;
    case DeliveryFinancialFilter::cancelled:
        return u"cancelled"_s;
    }
    return {};
}

bool matchesDeliveryAssignment(const DeliveryOrderFacts& order, DeliveryAssignmentFilter filter) {
    switch (filter) {
    case DeliveryAssignmentFilter::ready:
        return order.canTake;
    case DeliveryAssignmentFilter::all:
        return true;
    case DeliveryAssignmentFilter::mine:
        return order.mine;
    case DeliveryAssignmentFilter::assigned:
        // A courier value that is no membership id still counts as assigned. An absent (hidden)
        // courier counts as neither assigned nor unassigned.
        return order.courier == DeliveryCourierKind::member || order.courier == DeliveryCourierKind::other;
    case DeliveryAssignmentFilter::unassigned:
        return order.courier == DeliveryCourierKind::none;
    }
    return false;
}

bool matchesDeliveryAssignment(const Record& row, DeliveryAssignmentFilter filter) {
    return matchesDeliveryAssignment(deliveryOrderFacts(row), filter);
}

namespace {

// all and onHold have no workflow status; their callers handle them before this lookup is used.
std::optional<DeliveryWorkflowStatus> expectedWorkflowStatus(DeliverySupervisionState state) {
    using Status = DeliveryWorkflowStatus;
    switch (state) {
    case DeliverySupervisionState::awaitingPickup:
        return Status::planned;
    case DeliverySupervisionState::inTransit:
        return Status::assigned;
    case DeliverySupervisionState::delivered:
        return Status::delivered;
    case DeliverySupervisionState::failed:
        return Status::recoveryPending;
    case DeliverySupervisionState::cancelled:
    case DeliverySupervisionState::returned:
        return Status::cancelled;
    case DeliverySupervisionState::deposited:
        return Status::deposited;
    case DeliverySupervisionState::all:
    case DeliverySupervisionState::onHold:
        break;
    }
    return std::nullopt;
}

// all never reaches here because matchesDeliveryFinancial returns early for it. cancelled falls
// through to the cancelled field.
DeliveryAmountField amountField(DeliveryFinancialFilter filter) {
    switch (filter) {
    case DeliveryFinancialFilter::salePending:
        return DeliveryAmountField::saleConfirmationPending;
    case DeliveryFinancialFilter::sold:
        return DeliveryAmountField::confirmedSales;
    case DeliveryFinancialFilter::cashDue:
        return DeliveryAmountField::cashToDeposit;
    case DeliveryFinancialFilter::deposited:
        return DeliveryAmountField::deposited;
    case DeliveryFinancialFilter::unsold:
        return DeliveryAmountField::unsold;
    case DeliveryFinancialFilter::cancelled:
    case DeliveryFinancialFilter::all:
        break;
    }
    return DeliveryAmountField::cancelled;
}

} // namespace

bool matchesDeliveryCourier(const DeliveryOrderFacts& order, QStringView courier) {
    // The key is "all", "unassigned" or a membership id. Absent and other couriers match only
    // "all".
    if (courier == u"all")
        return true;
    if (courier == u"unassigned")
        return order.courier == DeliveryCourierKind::none;
    return order.courier == DeliveryCourierKind::member && order.courierId == courier;
}

bool matchesDeliverySupervisionState(const DeliveryOrderFacts& order, DeliverySupervisionState state) {
    if (state == DeliverySupervisionState::all)
        return true;
    if (state == DeliverySupervisionState::onHold)
        return order.onHold;
    // A nullopt from expectedWorkflowStatus would equal no status, but the two states that produce
    // it are handled above.
    return order.workflow == expectedWorkflowStatus(state);
}

bool matchesDeliverySupervision(const DeliveryOrderFacts& order, QStringView courier,
                                DeliverySupervisionState state) {
    return matchesDeliveryCourier(order, courier) && matchesDeliverySupervisionState(order, state);
}

bool matchesDeliverySupervision(const Record& row, QStringView courier, DeliverySupervisionState state) {
    return matchesDeliverySupervision(deliveryOrderFacts(row), courier, state);
}

bool matchesDeliveryFinancial(const DeliveryOrderFacts& order, DeliveryFinancialFilter filter) {
    if (filter == DeliveryFinancialFilter::all)
        return true;
    // A pending sale is any one of: a pending confirmation, a waiting "status" declaration, or a
    // positive saleConfirmationPending amount.
    if (filter == DeliveryFinancialFilter::salePending) {
        if (order.confirmationPending)
            return true;
        // A row whose events cannot be read is left out rather than guessed at.
        if (!order.pendingDeclarations)
            return false;
        if (order.pendingDeclarations->status)
            return true;
    }
    return order.amounts.isPositive(amountField(filter));
}

bool matchesDeliveryFinancial(const Record& row, DeliveryFinancialFilter filter) {
    return matchesDeliveryFinancial(deliveryOrderFacts(row), filter);
}

// A repeated key keeps its first position and takes the new label.
void DeliveryCourierOptions::insert(const QString& key, const QString& label) {
    const auto found = m_index.constFind(key);
    if (found != m_index.cend()) {
        m_entries[*found].second = label;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.append({key, label});
}

std::optional<QString> DeliveryCourierOptions::label(QStringView key) const {
    const auto found = m_index.constFind(key.toString());
    if (found == m_index.cend())
        return std::nullopt;
    return m_entries.at(*found).second;
}

QStringList DeliveryCourierOptions::keys() const {
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result.append(entry.first);
    return result;
}

namespace {

void addCourier(DeliveryCourierOptions& options, const QJsonValue& idValue, const QJsonValue& labelValue) {
    // Non-string or empty ids are skipped. A missing or blank label becomes a fallback built from
    // the first 8 characters of the id.
    if (!idValue.isString())
        return;
    const QString id = idValue.toString();
    if (id.isEmpty())
        return;
    QString label = labelValue.isString() ? labelValue.toString().trimmed() : QString();
    if (label.isEmpty())
        label = u"Livreur affecté · "_s + id.left(8);
    options.insert(id, label);
}

} // namespace

DeliveryCourierOptions deliveryCourierOptions(const Records& rows, const std::optional<Records>& couriers) {
    DeliveryCourierOptions options;
    // The fixed entries take positions 0 and 1. A courier whose id is "all" or "unassigned" only
    // relabels that entry.
    options.insert(u"all"_s, u"Tous les livreurs"_s);
    options.insert(u"unassigned"_s, u"Non affectées"_s);
    // A courier list, when given, is the only source; the rows are then not read.
    if (couriers) {
        for (const Record& courier : *couriers)
            addCourier(options, courier.value(u"membership_id"), courier.value(u"label"));
    } else {
        for (const Record& row : rows)
            addCourier(options, row.value(u"courier_member_id"), row.value(u"courier_name"));
    }
    return options;
}
