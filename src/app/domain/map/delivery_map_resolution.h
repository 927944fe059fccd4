#pragma once

#include "domain/map/delivery_map_destination.h"

#include <QString>
#include <QStringView>
#include <optional>

// How a destination was placed on the map.
enum class DeliveryMapResolutionKind {
    supplied,   // coordinates came with the address
    geocoded,   // exactly one matching search result
    ambiguous,  // two or more distinct matching results
    missing,    // no usable address text, or no matching result
    unavailable // the search was not possible or failed
};

// The outcome of locating one destination: a point for "supplied" and "geocoded" only.
struct DeliveryMapResolution {
    DeliveryMapResolutionKind kind = DeliveryMapResolutionKind::missing;
    std::optional<DeliveryMapPoint> point;

    static DeliveryMapResolution located(DeliveryMapResolutionKind kind, DeliveryMapPoint point) {
        return {kind, point};
    }
    static DeliveryMapResolution without(DeliveryMapResolutionKind kind) { return {kind, std::nullopt}; }

    friend bool operator==(const DeliveryMapResolution&, const DeliveryMapResolution&) = default;
};

// The sentence the map shows for a kind ("Coordonnées transmises par Ardisto", …).
QStringView deliveryMapResolutionText(DeliveryMapResolutionKind kind);
