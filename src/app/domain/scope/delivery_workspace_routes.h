#pragma once

#include "domain/records/record.h"
#include "navigation/delivery_route.h"

#include <QList>
#include <QString>
#include <optional>

// The workspace tabs the current scope offers, in tab order:
// - staff (follows the shop, neither assigns nor delivers): supervision, orders, balance, map, couriers;
// - supervising with the right to assign: orders, balance, supervision, map, couriers;
// - anyone else, or no scope: orders, balance, map.
// The balance is there only with the financial right.
QList<DeliveryRoute> deliveryWorkspaceRoutes(const std::optional<Record>& scope);

// The label and Material icon of a workspace tab; empty for a route that is no workspace tab.
QString deliveryWorkspaceRouteLabel(DeliveryRoute route);
QString deliveryWorkspaceRouteIcon(DeliveryRoute route);
