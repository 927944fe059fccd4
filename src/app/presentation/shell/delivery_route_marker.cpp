/*
 * Ties a content widget to a claim in the address book. The constructor takes the claim, setRoute
 * moves it and the destructor releases it. The claim's front test asks the enclosing navigator
 * whether the marker's page or dialog is on top. The marker asks the book to re-evaluate whenever
 * it moves under another navigator or that navigator's stack changes.
 */
#include "presentation/shell/delivery_route_marker.h"

#include "presentation/shell/navigator.h"

#include <QEvent>
#include <QVBoxLayout>

DeliveryRouteMarker::DeliveryRouteMarker(DeliveryRoute route, QWidget* content, QWidget* parent,
                                         DeliveryAddressBook* book)
    : QWidget(parent)
    , m_book(book ? *book : DeliveryAddressBook::instance())
    , m_route(route)
    , m_content(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    // The guard lets the test outlive the marker; once the marker is destroyed, the claim counts
    // as in front.
    m_claim = m_book.claim(route, [guard = QPointer<const DeliveryRouteMarker>(this)] {
        return !guard || guard->isOnTopRoute();
    });
    attachToNavigator();
}

DeliveryRouteMarker::~DeliveryRouteMarker() {
    m_book.release(m_claim);
}

void DeliveryRouteMarker::setRoute(DeliveryRoute route) {
    // An unchanged route does not touch the book.
    if (route == m_route)
        return;
    m_route = route;
    m_book.update(m_claim, route);
}

bool DeliveryRouteMarker::isOnTopRoute() const {
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return true;
    const QWidget* route = navigator->routeOf(this);
    // A widget the navigator cannot place on any of its pages or dialogs counts as in front.
    return !route || navigator->isTopRoute(route);
}

bool DeliveryRouteMarker::event(QEvent* event) {
    // Moved to another place or shown on a page that was just pushed: learn the page again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attachToNavigator();
    return QWidget::event(event);
}

void DeliveryRouteMarker::attachToNavigator() {
    Navigator* navigator = Navigator::of(this);
    // Same navigator as before, including none twice: nothing to reconnect and no change to
    // announce.
    if (navigator == m_navigator)
        return;
    // Drops the subscription to the previous navigator's stack before following the new one.
    disconnect(m_stackConnection);
    m_navigator = navigator;
    if (navigator)
        m_stackConnection =
            connect(navigator, &Navigator::stackChanged, this, [this] { m_book.markChanged(); });
    m_book.markChanged();
}
