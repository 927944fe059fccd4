/*
 * Holds the pure rules behind the delivery screens' filters: display labels and plain names for
 * each filter value, predicates that test one decoded row against an assignment, supervision or
 * financial filter, and the courier list offered in the courier picker. The label and name
 * switches cover every enum value and fall back to an empty string only for a value outside the
 * enum. The predicates read row fields through Record::value and turn malformed amounts or events
 * into a non-match instead of letting the error escape. DeliveryCourierOptions keeps keys in
 * first-insertion order, and deliveryCourierOptions always puts the two fixed keys "all" and
 * "unassigned" first.
 */
#include "application/delivery_filters.h"

#include "application/delivery_declarations.h"
#include "application/delivery_money.h"
#include "application/delivery_rules.h"
#include "application/format_error.h"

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
    // cancelled and returned share one label here, and expectedWorkflowStatus maps both to the
    // same workflow status, so the two states select the same rows.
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

// A row whose courier_member_id is undefined is neither assigned nor unassigned: assigned needs a
// value that is neither undefined nor null, and unassigned needs an explicit JSON null.
bool matchesDeliveryAssignment(const Record& row, DeliveryAssignmentFilter filter) {
    switch (filter) {
    case DeliveryAssignmentFilter::ready:
        return canTakeDelivery(row);
    case DeliveryAssignmentFilter::all:
        return true;
    case DeliveryAssignmentFilter::mine:
        return isTrue(row, u"is_mine");
    case DeliveryAssignmentFilter::assigned: {
        const QJsonValue courier = row.value(u"courier_member_id");
        return !courier.isUndefined() && !courier.isNull();
    }
    case DeliveryAssignmentFilter::unassigned:
        return row.value(u"courier_member_id").isNull();
    }
    return false;
}

namespace {

// The courier key is one of the two fixed keys from deliveryCourierOptions or a membership id; an
// id matches only a row whose courier_member_id is that exact string, so a numeric or missing
// value never matches.
bool matchesCourier(const Record& row, QStringView courier) {
    if (courier == u"all")
        return true;
    const QJsonValue member = row.value(u"courier_member_id");
    if (courier == u"unassigned")
        return member.isNull();
    return member.isString() && member.toString() == courier;
}

// Gives the workflow status a row must have for a state; all and onHold return an empty view
// because matchesDeliverySupervision settles both before asking.
QStringView expectedWorkflowStatus(DeliverySupervisionState state) {
    switch (state) {
    case DeliverySupervisionState::awaitingPickup:
        return u"planned";
    case DeliverySupervisionState::inTransit:
        return u"assigned";
    case DeliverySupervisionState::delivered:
        return u"delivered";
    case DeliverySupervisionState::failed:
        return u"recovery_pending";
    case DeliverySupervisionState::cancelled:
    case DeliverySupervisionState::returned:
        return u"cancelled";
    case DeliverySupervisionState::deposited:
        return u"deposited";
    case DeliverySupervisionState::all:
    case DeliverySupervisionState::onHold:
        break;
    }
    return {};
}

// Names the key inside the row's financial object whose positive amount selects the row; all has
// no key because matchesDeliveryFinancial returns true for it first.
QStringView amountKey(DeliveryFinancialFilter filter) {
    switch (filter) {
    case DeliveryFinancialFilter::salePending:
        return u"sale_confirmation_pending_minor";
    case DeliveryFinancialFilter::sold:
        return u"confirmed_sales_minor";
    case DeliveryFinancialFilter::cashDue:
        return u"cash_to_deposit_minor";
    case DeliveryFinancialFilter::deposited:
        return u"deposited_minor";
    case DeliveryFinancialFilter::unsold:
        return u"unsold_minor";
    case DeliveryFinancialFilter::cancelled:
        return u"cancelled_minor";
    case DeliveryFinancialFilter::all:
        break;
    }
    return {};
}

// Every failure counts as no amount: a financial value that is not an object, a missing key, or a
// value that deliveryMinorAmount rejects with FormatError or TypeError gives false, as does an
// amount of zero or less.
bool hasPositiveAmount(const Record& row, QStringView key) {
    const QJsonValue financial = row.value(u"financial");
    if (!financial.isObject())
        return false;
    const QJsonValue amount = financial.toObject().value(key);
    if (amount.isUndefined())
        return false;
    try {
        return deliveryMinorAmount(amount) > 0;
    } catch (const FormatError&) {
        return false;
    } catch (const TypeError&) {
        return false;
    }
}

// Whether a "status" declaration still waits for its confirmation; none when the events are malformed.
std::optional<bool> hasPendingStatusDeclaration(const Record& row) {
    // Only pending declarations are examined, and the first of kind status ends the loop; a
    // TypeError or FormatError while reading them gives nullopt instead of false.
    try {
        for (const Record& declaration : pendingDeliveryDeclarations(row)) {
            if (declaration.value(u"kind").toString() == u"status")
                return true;
        }
        return false;
    } catch (const TypeError&) {
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

} // namespace

// The courier test runs first, so a row of another courier fails whatever the state. onHold reads
// the is_on_hold flag instead of the workflow status; every other state compares the workflow
// status, e.g. inTransit keeps only rows whose status is assigned.
bool matchesDeliverySupervision(const Record& row, QStringView courier, DeliverySupervisionState state) {
    if (!matchesCourier(row, courier))
        return false;
    if (state == DeliverySupervisionState::all)
        return true;
    if (state == DeliverySupervisionState::onHold)
        return isTrue(row, u"is_on_hold");
    return deliveryWorkflowStatus(row) == expectedWorkflowStatus(state);
}

// salePending accepts a row in three ways, tried in order: the delivery_confirmation_pending flag,
// a pending status declaration, then a positive sale_confirmation_pending_minor. A row with no
// flag and readable events holding no status declaration, but with that amount at 500, passes
// through the final test. Other filters go straight to the amount test with their own key.
bool matchesDeliveryFinancial(const Record& row, DeliveryFinancialFilter filter) {
    if (filter == DeliveryFinancialFilter::all)
        return true;
    if (filter == DeliveryFinancialFilter::salePending) {
        if (isTrue(row, u"delivery_confirmation_pending"))
            return true;
        // A row whose events cannot be read is left out rather than guessed at.
        const std::optional<bool> pending = hasPendingStatusDeclaration(row);
        if (!pending)
            return false;
        if (*pending)
            return true;
    }
    return hasPositiveAmount(row, amountKey(filter));
}

// A repeated key replaces the label but keeps its first position: inserting a, b, then a again
// with a new label leaves keys a, b and the new label on a. The index slots stay valid because
// entries are only appended.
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

// Ids that are not strings or are empty are dropped. The label is trimmed, and a missing or blank
// one becomes a generic courier text followed by the id's first eight characters, e.g. id
// a1b2c3d4e5 gives the suffix a1b2c3d4.
void addCourier(DeliveryCourierOptions& options, const QJsonValue& idValue, const QJsonValue& labelValue) {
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

// When a courier list is given, even an empty one, only its entries are used and the rows' courier
// fields are ignored; without it, couriers come from the rows, so only those already assigned to
// some row appear. Repeated ids collapse into one entry carrying the last label seen.
DeliveryCourierOptions deliveryCourierOptions(const Records& rows, const std::optional<Records>& couriers) {
    DeliveryCourierOptions options;
    options.insert(u"all"_s, u"Tous les livreurs"_s);
    options.insert(u"unassigned"_s, u"Non affectées"_s);
    if (couriers) {
        for (const Record& courier : *couriers)
            addCourier(options, courier.value(u"membership_id"), courier.value(u"label"));
    } else {
        for (const Record& row : rows)
            addCourier(options, row.value(u"courier_member_id"), row.value(u"courier_name"));
    }
    return options;
}
