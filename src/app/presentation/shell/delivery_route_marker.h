#pragma once

#include "navigation/delivery_address_book.h"

#include <QPointer>
#include <QWidget>

class Navigator;

/** Shows its content and, while it exists, claims its destination in the address book. The
 *  claim counts as in front while the marker's page (or dialog) is the navigator's top route;
 *  a marker on no page counts as in front. */
class DeliveryRouteMarker : public QWidget {
    Q_OBJECT

public:
    DeliveryRouteMarker(DeliveryRoute route, QWidget* content, QWidget* parent = nullptr,
                        DeliveryAddressBook* book = nullptr);
    ~DeliveryRouteMarker() override;

    DeliveryRoute route() const { return m_route; }
    // Rebuilt with another destination: the claim follows.
    void setRoute(DeliveryRoute route);
    QWidget* content() const { return m_content; }
    // The claim's test: whether the page holding this marker is in front.
    bool isOnTopRoute() const;

protected:
    bool event(QEvent* event) override;

private:
    void attachToNavigator();

    DeliveryAddressBook& m_book;
    DeliveryRoute m_route;
    DeliveryAddressBook::ClaimId m_claim;
    QWidget* m_content;
    QPointer<Navigator> m_navigator;
    QMetaObject::Connection m_stackConnection;
};
