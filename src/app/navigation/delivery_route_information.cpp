/*
 * Keeps the single reported location. replaceLocation counts every report but signals only a real
 * change.
 */
#include "navigation/delivery_route_information.h"

DeliveryRouteInformation::DeliveryRouteInformation(QObject* parent)
    : QObject(parent) {}

DeliveryRouteInformation::~DeliveryRouteInformation() = default;

DeliveryRouteInformation& DeliveryRouteInformation::instance() {
    static DeliveryRouteInformation information;
    return information;
}

void DeliveryRouteInformation::replaceLocation(const QString& path) {
    // The count rises before the equality test, so repeating the same path still counts as a
    // report.
    ++m_reportCount;
    if (path == m_location)
        return;
    m_location = path;
    Q_EMIT locationChanged(m_location);
}
