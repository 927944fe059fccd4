/*
 * Tracks which destination is in front and the last workspace tab visited. Pages add claims in
 * order, each with an optional test of whether its page is on top. current picks from these
 * claims, and address turns the front route into a path, falling back to the visited tab. Every
 * change goes through markChanged, which folds the changes of one event-loop turn into a single
 * queued changed().
 */
#include "navigation/delivery_address_book.h"

#include <QMetaObject>
#include <algorithm>

DeliveryAddressBook::DeliveryAddressBook(QObject* parent)
    : QObject(parent) {}

DeliveryAddressBook::~DeliveryAddressBook() = default;

DeliveryAddressBook& DeliveryAddressBook::instance() {
    static DeliveryAddressBook book;
    return book;
}

DeliveryAddressBook::ClaimId DeliveryAddressBook::claim(DeliveryRoute route,
                                                        std::function<bool()> isCurrent) {
    // Ids grow from 1 and are not reused, so releasing an old id cannot remove a newer claim.
    const ClaimId id = m_nextId++;
    m_claims.push_back({id, route, std::move(isCurrent)});
    markChanged();
    return id;
}

void DeliveryAddressBook::update(ClaimId claim, DeliveryRoute route) {
    const auto it = std::ranges::find(m_claims, claim, &Claim::id);
    if (it != m_claims.end() && it->route != route)
        it->route = route;
    // The notification is scheduled whether or not the id was found or the route differed.
    markChanged();
}

void DeliveryAddressBook::release(ClaimId claim) {
    const auto removed = std::erase_if(m_claims, [claim](const Claim& c) { return c.id == claim; });
    // Releasing an unknown or already released id changes nothing and schedules no notification.
    if (removed > 0)
        markChanged();
}

void DeliveryAddressBook::visit(DeliveryRoute route) {
    // Routes without an address, such as signIn, and repeated visits of the same tab leave the
    // record and listeners untouched.
    if (!deliveryRouteAddress(route) || m_visited == route)
        return;
    m_visited = route;
    markChanged();
}

void DeliveryAddressBook::markChanged() {
    // For example, a claim and an update in the same turn share one changed().
    if (m_notificationScheduled)
        return;
    m_notificationScheduled = true;
    // Queued: delivered after the changes of this event-loop turn, never during a build.
    QMetaObject::invokeMethod(this, &DeliveryAddressBook::notify, Qt::QueuedConnection);
}

void DeliveryAddressBook::notify() {
    // The flag is cleared before emitting, so a slot that changes the book again schedules a fresh
    // notification.
    m_notificationScheduled = false;
    Q_EMIT changed();
}

std::optional<DeliveryRoute> DeliveryAddressBook::current() const {
    if (m_claims.empty())
        return std::nullopt;
    // Newest claims come first, and a claim without a test counts as current. When no claim says
    // yes, the newest claim's route is used.
    for (auto it = m_claims.rbegin(); it != m_claims.rend(); ++it) {
        if (!it->isCurrent || it->isCurrent())
            return it->route;
    }
    return m_claims.back().route;
}

std::optional<QString> DeliveryAddressBook::address() const {
    // A front route without an address falls back to the visited tab. For example, signIn in front
    // after visiting orders reports "/commandes".
    if (const auto front = current()) {
        if (auto path = deliveryRouteAddress(*front))
            return path;
    }
    if (m_visited)
        return deliveryRouteAddress(*m_visited);
    return std::nullopt;
}

QList<DeliveryRoute> DeliveryAddressBook::claimedRoutes() const {
    QList<DeliveryRoute> routes;
    routes.reserve(qsizetype(m_claims.size()));
    for (const Claim& c : m_claims)
        routes.append(c.route);
    return routes;
}

int DeliveryAddressBook::initialIndex(const QList<DeliveryRoute>& routes) const {
    if (!m_visited)
        return 0;
    const qsizetype index = routes.indexOf(*m_visited);
    return index < 0 ? 0 : int(index);
}
