#pragma once

#include "domain/orders/delivery_order_facts.h"
#include "domain/records/record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

// Assignment chips of the order feed; declaration order is display order.
enum class DeliveryAssignmentFilter { ready, all, mine, assigned, unassigned };

// Workflow-state filter of a supervising user; declaration order is display order.
enum class DeliverySupervisionState {
    all,
    awaitingPickup,
    inTransit,
    onHold,
    delivered,
    failed,
    cancelled,
    returned,
    deposited,
};

// Money-state filter; declaration order is display order.
enum class DeliveryFinancialFilter { all, salePending, sold, cashDue, deposited, unsold, cancelled };

inline constexpr std::array deliveryAssignmentFilters{
    DeliveryAssignmentFilter::ready,    DeliveryAssignmentFilter::all,        DeliveryAssignmentFilter::mine,
    DeliveryAssignmentFilter::assigned, DeliveryAssignmentFilter::unassigned,
};

inline constexpr std::array deliverySupervisionStates{
    DeliverySupervisionState::all,       DeliverySupervisionState::awaitingPickup,
    DeliverySupervisionState::inTransit, DeliverySupervisionState::onHold,
    DeliverySupervisionState::delivered, DeliverySupervisionState::failed,
    DeliverySupervisionState::cancelled, DeliverySupervisionState::returned,
    DeliverySupervisionState::deposited,
};

inline constexpr std::array deliveryFinancialFilters{
    DeliveryFinancialFilter::all,       DeliveryFinancialFilter::salePending, DeliveryFinancialFilter::sold,
    DeliveryFinancialFilter::cashDue,   DeliveryFinancialFilter::deposited,   DeliveryFinancialFilter::unsold,
    DeliveryFinancialFilter::cancelled,
};

// French labels shown on chips, buttons and drop-downs.
QString deliveryAssignmentFilterLabel(DeliveryAssignmentFilter filter);
QString deliverySupervisionStateLabel(DeliverySupervisionState state);
QString deliveryFinancialFilterLabel(DeliveryFinancialFilter filter);

// The value's name as written in code ("ready", "awaitingPickup", "salePending"), used for widget keys.
QString deliveryAssignmentFilterName(DeliveryAssignmentFilter filter);
QString deliverySupervisionStateName(DeliverySupervisionState state);
QString deliveryFinancialFilterName(DeliveryFinancialFilter filter);

// Each rule reads the order's facts (deliveryOrderFacts); the row forms derive them first.
bool matchesDeliveryAssignment(const DeliveryOrderFacts& order, DeliveryAssignmentFilter filter);
bool matchesDeliveryAssignment(const Record& row, DeliveryAssignmentFilter filter);

// courier is "all", "unassigned" or a membership id.
bool matchesDeliveryCourier(const DeliveryOrderFacts& order, QStringView courier);
bool matchesDeliverySupervisionState(const DeliveryOrderFacts& order, DeliverySupervisionState state);
bool matchesDeliverySupervision(const DeliveryOrderFacts& order, QStringView courier,
                                DeliverySupervisionState state);
bool matchesDeliverySupervision(const Record& row, QStringView courier, DeliverySupervisionState state);

// Never throws: a malformed amount or event makes the row not match.
bool matchesDeliveryFinancial(const DeliveryOrderFacts& order, DeliveryFinancialFilter filter);
bool matchesDeliveryFinancial(const Record& row, DeliveryFinancialFilter filter);

// Courier choices of the supervision filter: key ("all", "unassigned" or a membership id) → label,
// in first-insertion order. Inserting a key again replaces its label and keeps its place.
class DeliveryCourierOptions {
public:
    using Entry = std::pair<QString, QString>;

    void insert(const QString& key, const QString& label);
    bool contains(QStringView key) const { return m_index.contains(key.toString()); }
    std::optional<QString> label(QStringView key) const;
    QStringList keys() const;
    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// couriers: the courier directory, or none while it is not loaded (the rows' couriers are used then).
DeliveryCourierOptions deliveryCourierOptions(const Records& rows, const std::optional<Records>& couriers);
