#pragma once

#include "navigation/delivery_address_book.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QTabBar;
class DeliveryRouteMarker;

/** Placed with a tab view: announces the selected tab's destination (through an inner
 *  `DeliveryRouteMarker` around its content) and records every tab change as a visit, so a
 *  rebuilt workspace opens on the tab last selected (`initialIndex`). */
class DeliveryTabRouteMarker : public QWidget {
    Q_OBJECT

public:
    // `routes` are the destinations of the tabs in tab order; `tabs` may be null (index 0).
    DeliveryTabRouteMarker(QList<DeliveryRoute> routes, QTabBar* tabs, QWidget* content,
                           QWidget* parent = nullptr, DeliveryAddressBook* book = nullptr);
    ~DeliveryTabRouteMarker() override;

    // The index at which a tab view with these destinations should open.
    static int initialIndex(const QList<DeliveryRoute>& routes, const DeliveryAddressBook* book = nullptr);

    DeliveryRoute selectedRoute() const;
    QList<DeliveryRoute> routes() const { return m_routes; }
    void setRoutes(QList<DeliveryRoute> routes);

private:
    void follow();

    DeliveryAddressBook& m_book;
    QList<DeliveryRoute> m_routes;
    QPointer<QTabBar> m_tabs;
    DeliveryRouteMarker* m_marker;
};
