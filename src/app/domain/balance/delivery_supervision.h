#pragma once

#include "domain/orders/delivery_filters.h"
#include "domain/records/record.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// The rules of the supervision screens: money-state counts, courier lines of the dashboard and the
// roster, the team glance's subtitle.

// The money states the dashboard offers as chips, in order.
inline constexpr std::array deliveryDashboardMoneyStates{
    DeliveryFinancialFilter::salePending, DeliveryFinancialFilter::sold, DeliveryFinancialFilter::cashDue,
    DeliveryFinancialFilter::deposited, DeliveryFinancialFilter::cancelled};

// The Material icon of a money state (chips and drop-down entries).
QString deliveryFinancialIcon(DeliveryFinancialFilter filter);

// How many rows match each money state, indexed by the enum's value.
std::array<qsizetype, deliveryFinancialFilters.size()> deliveryMoneyStateCounts(const Records& rows);

// One courier of the directory with what the rows say of them.
struct DeliveryCourierLine {
    QString membershipId;
    QString label;
    std::optional<QString> avatarUrl;
    qsizetype orders = 0;    // rows whose courier_member_id is the courier
    qsizetype inTransit = 0; // of those, status in_transit or partially_delivered
    qsizetype cancelled = 0; // of those, status cancelled
    qsizetype open = 0;      // of those, workflow_status (or status) not finished
};

// One line per directory row, in directory order, in one pass over the rows.
QList<DeliveryCourierLine> deliveryCourierLines(const Records& couriers, const Records& rows);

// Whether a courier's label passes the search (kept trimmed and lower-cased).
bool deliveryCourierMatches(const QString& label, const QString& search);
// The search text as kept: trimmed and lower-cased.
QString deliveryCourierSearch(const QString& typed);
// The search field is offered above this many couriers.
inline constexpr qsizetype deliveryCourierSearchThreshold = 4;

// "3 commande(s) · 1 en livraison · 0 annulée(s)".
QString deliveryDashboardCourierText(const DeliveryCourierLine& line);
// "Livreurs actifs · 3", or "Livreurs actifs · …" while the directory is not loaded.
QString deliveryActiveCouriersTitle(const std::optional<Records>& couriers);

// "2 commandes en cours", "1 commande en cours" or "Aucune commande en cours".
QString deliveryRosterSubtitle(qsizetype open);
// "Livreurs" while the directory is not loaded, else "Livreurs · N".
QString deliveryRosterTitle(const std::optional<Records>& couriers);
// "Équipe Pendrova « Livreurs » de <shop> : ajout automatique, sans invitation ni affectation."
QString deliveryRosterIntro(const std::optional<Record>& scope);
// The roster's line when there is no tile: none when there are couriers.
std::optional<QString> deliveryRosterEmptyText(const std::optional<Records>& couriers, bool busy);

// Distinct couriers with an order in_transit or partially_delivered.
qsizetype deliveryCouriersOnTheRoad(const Records& rows);
// "2 livreurs · 1 en livraison · 1 superviseur / manager".
QString deliveryGlanceSubtitle(qsizetype couriers, qsizetype onTheRoad, std::optional<qsizetype> staff);
// Members of a staff list whose active is true.
qsizetype deliveryActiveStaff(const Records& members);
