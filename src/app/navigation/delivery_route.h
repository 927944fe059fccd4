#pragma once

#include <QList>
#include <QString>
#include <optional>

// The application's destinations: the workspace tabs and the pages that can be in front.
enum class DeliveryRoute {
    orders,
    balance,
    supervision,
    map,
    couriers,
    updates,
    joinTeam,
    signIn,
    passwordReset,
    serviceUnavailable,
    mapFullscreen,
};

// The path reported for a destination; the sign-in, password, recovery and full-screen map
// pages have none, so the last workspace tab stays the reported one while they are in front.
std::optional<QString> deliveryRouteAddress(DeliveryRoute route);

// Every destination, in declaration order (for tables and tests).
QList<DeliveryRoute> deliveryRoutes();
