/*
 * Decides which workspace tabs a scope offers and gives each tab its label and icon name.
 * deliveryWorkspaceRoutes picks one of three tab orders by testing isDeliveryStaffScope and then
 * canSuperviseDeliveries. In every order, the balance tab goes right after orders, and only when
 * the scope has can_view_financial.
 */
#include "domain/scope/delivery_workspace_routes.h"

#include "domain/orders/delivery_rules.h"

using namespace Qt::StringLiterals;

QList<DeliveryRoute> deliveryWorkspaceRoutes(const std::optional<Record>& scope) {
    // No scope means no financial right, so the balance tab is left out.
    const bool financial = scope && isTrue(*scope, u"can_view_financial");
    QList<DeliveryRoute> routes;
    const auto addBalance = [&] {
        if (financial)
            routes.append(DeliveryRoute::balance);
    };
    // The staff test comes first, so a scope that passes both tests gets the staff order.
    if (isDeliveryStaffScope(scope)) {
        routes << DeliveryRoute::supervision << DeliveryRoute::orders;
        addBalance();
        routes << DeliveryRoute::map << DeliveryRoute::couriers;
    } else if (canSuperviseDeliveries(scope)) {
        routes << DeliveryRoute::orders;
        addBalance();
        routes << DeliveryRoute::supervision << DeliveryRoute::map << DeliveryRoute::couriers;
    } else {
        routes << DeliveryRoute::orders;
        addBalance();
        routes << DeliveryRoute::map;
    }
    return routes;
}

QString deliveryWorkspaceRouteLabel(DeliveryRoute route) {
    switch (route) {
    case DeliveryRoute::orders:
        return u"Commandes"_s;
    case DeliveryRoute::balance:
        return u"Bilan & dépôts"_s;
    case DeliveryRoute::supervision:
        return u"Supervision"_s;
    case DeliveryRoute::map:
        return u"Carte"_s;
    case DeliveryRoute::couriers:
        return u"Équipe"_s;
    // Any route outside the five tabs gives an empty label, and the icon switch below does the
    // same.
    default:
        return {};
    }
}

QString deliveryWorkspaceRouteIcon(DeliveryRoute route) {
    switch (route) {
    case DeliveryRoute::orders:
        return u"route"_s;
    case DeliveryRoute::balance:
        return u"query_stats"_s;
    case DeliveryRoute::supervision:
        return u"groups"_s;
    case DeliveryRoute::map:
        return u"map"_s;
    case DeliveryRoute::couriers:
        return u"delivery_dining"_s;
    default:
        return {};
    }
}
