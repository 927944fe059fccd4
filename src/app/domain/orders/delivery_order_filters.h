#pragma once

#include "domain/orders/delivery_feed_filter.h"
#include "domain/orders/delivery_filters.h"
#include "domain/records/record.h"

#include <QString>
#include <optional>

/**
 * The user's choices on the orders tab, as the workspace body keeps them for the life of the delivery
 * page: search text, assignment filter, supervision courier and state, money filter, and what the filters
 * were made for (the scope key and two rights of the scope). The search text survives shop changes; the
 * filters do not.
 */
struct DeliveryOrderFilters {
    QString search;
    DeliveryAssignmentFilter assignment = DeliveryAssignmentFilter::all;
    QString courier = QStringLiteral("all"); // "all", "unassigned" or a membership id
    DeliverySupervisionState state = DeliverySupervisionState::all;
    DeliveryFinancialFilter money = DeliveryFinancialFilter::all;
    std::optional<QString> scopeKey; // workspace_id ":" store_id the filters were made for; none at first
    bool supervises = false;         // canSuperviseDeliveries of that scope
    bool viewsFinancial = false;     // its can_view_financial

    // The filter reset rule, run on every rebuild of the body: the four filters go back to "all" when the
    // scope key or one of the two rights changed; a courier no longer among
    // deliveryCourierOptions(deliveries, couriers) goes back to "all".
    void reset(const std::optional<Record>& scope, const Records& deliveries,
               const std::optional<Records>& couriers);

    // A courier opened from the team panel or the dashboard: the other filters go back to "all".
    void openCourier(const QString& membershipId);
    // A money filter opened from the dashboard: the other filters go back to "all".
    void openMoneyFilter(DeliveryFinancialFilter filter);

    // What the feed filters with; the courier and state apply only when the scope supervises.
    DeliveryFeedCriteria criteria(const std::optional<Record>& scope,
                                  const std::optional<QString>& linkInvoiceNumber) const;
};
