/*
 * Maps each destination to the path reported for it, and lists every destination. Pages that
 * report no path return nullopt.
 */
#include "navigation/delivery_route.h"

using namespace Qt::StringLiterals;

std::optional<QString> deliveryRouteAddress(DeliveryRoute route) {
    switch (route) {
    case DeliveryRoute::orders:
        return u"/commandes"_s;
    case DeliveryRoute::balance:
        return u"/bilan"_s;
    case DeliveryRoute::supervision:
        return u"/supervision"_s;
    case DeliveryRoute::map:
        return u"/carte"_s;
    case DeliveryRoute::couriers:
        return u"/livreurs"_s;
    case DeliveryRoute::updates:
        return u"/mises-a-jour"_s;
    case DeliveryRoute::joinTeam:
        return u"/join"_s;
    case DeliveryRoute::signIn:
    case DeliveryRoute::passwordReset:
    case DeliveryRoute::serviceUnavailable:
    case DeliveryRoute::mapFullscreen:
        return std::nullopt;
    }
    // Reached only for a value outside the enumerators, for example one cast from an integer.
    return std::nullopt;
}

QList<DeliveryRoute> deliveryRoutes() {
    // The list is kept by hand, so a new enumerator must be added here in its declaration
    // position.
    return {DeliveryRoute::orders,        DeliveryRoute::balance,
            DeliveryRoute::supervision,   DeliveryRoute::map,
            DeliveryRoute::couriers,      DeliveryRoute::updates,
            DeliveryRoute::joinTeam,      DeliveryRoute::signIn,
            DeliveryRoute::passwordReset, DeliveryRoute::serviceUnavailable,
            DeliveryRoute::mapFullscreen};
}
