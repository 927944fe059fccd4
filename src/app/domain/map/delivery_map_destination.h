#pragma once

#include "domain/records/record.h"

#include <QString>
#include <optional>

// A position on the map, in degrees.
struct DeliveryMapPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const DeliveryMapPoint&, const DeliveryMapPoint&) = default;
};

// Where one order (or one invoice waiting to become an order) goes, derived once from its row:
// the address record, the texts shown and searched, coordinates supplied with the address,
// and the courier the map groups and filters by.
class DeliveryMapDestination {
public:
    explicit DeliveryMapDestination(Record row);

    const Record& row() const { return m_row; }
    // The row's "destination" record when it carries any address data, else its "address"
    // record, else an empty record.
    const Record& address() const { return m_address; }
    const QString& street() const { return m_street; }
    const QString& city() const { return m_city; }
    const QString& country() const { return m_country; }
    // Street, district, city and country, the non-blank ones, joined with ", ".
    const QString& label() const { return m_label; }
    // The label without e-mail addresses and phone numbers: the only text sent to the geocoder.
    const QString& searchQuery() const { return m_searchQuery; }
    // Coordinates that came with the address, when both are numbers within range.
    const std::optional<DeliveryMapPoint>& suppliedPoint() const { return m_suppliedPoint; }
    // The courier's name, or "Non affectée".
    const QString& courier() const { return m_courier; }
    // The courier's membership id, or "unassigned".
    const QString& courierId() const { return m_courierId; }

private:
    Record m_row;
    Record m_address;
    QString m_street;
    QString m_city;
    QString m_country;
    QString m_label;
    QString m_searchQuery;
    std::optional<DeliveryMapPoint> m_suppliedPoint;
    QString m_courier;
    QString m_courierId;
};
