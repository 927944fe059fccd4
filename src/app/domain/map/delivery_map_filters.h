#pragma once

#include "domain/map/delivery_map_resolution.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QUrl>

// The map panel's filters and links.
struct DeliveryMapFilterValues {
    QString state = QStringLiteral("all");   // "all", "unlocated" or a workflow status
    QString courier = QStringLiteral("all"); // "all" or a courierId
    QString search = {};
};

// The delivery id of a destination's row, as text.
QString deliveryMapId(const DeliveryMapDestination& destination);
// Invoice number, or "Commande" when the row has none.
QString deliveryMapTitle(const DeliveryMapDestination& destination);

bool deliveryMapMatches(const DeliveryMapDestination& destination, const DeliveryMapResolution* resolution,
                        const DeliveryMapFilterValues& filters);

// The state drop-down's entries: value → text ("all" → "Tous les états", the seven statuses, "unlocated").
QList<QPair<QString, QString>> deliveryMapStateEntries();
// The courier drop-down's entries: "all", "unassigned", then each destination's courier (a later entry of
// the same key replaces the text in place).
QList<QPair<QString, QString>> deliveryMapCourierEntries(const QList<DeliveryMapDestination>& destinations);

// Driving directions to a point: base + "/maps/dir/?api=1&destination=LAT,LON&travelmode=driving", numbers
// in their shortest form with a full stop.
QUrl deliveryMapDirectionsUrl(const QUrl& base, DeliveryMapPoint point);
// The copyright page of the map data: base + "/copyright".
QUrl deliveryMapCopyrightUrl(const QUrl& base);
// A base URL with a path appended ("/api/", "/copyright"), keeping a prefix the base may have.
QUrl deliveryMapUrlWithPath(const QUrl& base, QStringView path);
