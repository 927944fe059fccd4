/*
 * Wraps a tab view's content in an inner route marker whose route follows the tab bar's current
 * index. Each tab switch is recorded in the book as a visit and moves the inner claim. The route
 * list must not be empty. The index is clamped into it, so extra tabs map to the last route.
 */
#include "presentation/shell/delivery_tab_route_marker.h"

#include "presentation/shell/delivery_route_marker.h"

#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

DeliveryTabRouteMarker::DeliveryTabRouteMarker(QList<DeliveryRoute> routes, QTabBar* tabs, QWidget* content,
                                               QWidget* parent, DeliveryAddressBook* book)
    : QWidget(parent)
    , m_book(book ? *book : DeliveryAddressBook::instance())
    , m_routes(std::move(routes))
    , m_tabs(tabs) {
    Q_ASSERT(!m_routes.isEmpty());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The inner marker uses the same book, so claims and visits land in one place.
    m_marker = new DeliveryRouteMarker(selectedRoute(), content, this, &m_book);
    layout->addWidget(m_marker);
    if (tabs)
        connect(tabs, &QTabBar::currentChanged, this, &DeliveryTabRouteMarker::follow);
}

DeliveryTabRouteMarker::~DeliveryTabRouteMarker() = default;

int DeliveryTabRouteMarker::initialIndex(const QList<DeliveryRoute>& routes,
                                         const DeliveryAddressBook* book) {
    return (book ? *book : DeliveryAddressBook::instance()).initialIndex(routes);
}

DeliveryRoute DeliveryTabRouteMarker::selectedRoute() const {
    // Without a tab bar, or once it is destroyed (m_tabs is guarded), index 0 is used.
    const int index = m_tabs ? m_tabs->currentIndex() : 0;
    // Example: three routes and index 5 give routes[2]; an index of -1 from an empty bar gives
    // routes[0].
    return m_routes[std::clamp<qsizetype>(index, 0, m_routes.size() - 1)];
}

void DeliveryTabRouteMarker::setRoutes(QList<DeliveryRoute> routes) {
    Q_ASSERT(!routes.isEmpty());
    m_routes = std::move(routes);
    // Replacing the routes moves the claim but records no visit.
    m_marker->setRoute(selectedRoute());
}

void DeliveryTabRouteMarker::follow() {
    const DeliveryRoute route = selectedRoute();
    // The visit is recorded before the claim moves to the new route.
    m_book.visit(route);
    m_marker->setRoute(route);
}
