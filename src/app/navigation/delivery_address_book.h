#pragma once

#include "navigation/delivery_route.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

/** Which destination is in front and which workspace tab was selected last.
 *  Route markers claim destinations while they exist; the tab marker records visits.
 *  Listeners get `changed()` once after the event-loop turn in which any number of changes
 *  happened, never in the middle of building a screen. One process-wide instance; tests may
 *  make their own. */
class DeliveryAddressBook : public QObject {
    Q_OBJECT

public:
    using ClaimId = quint64;

    explicit DeliveryAddressBook(QObject* parent = nullptr);
    ~DeliveryAddressBook() override;

    static DeliveryAddressBook& instance();

    // `isCurrent` tells whether the page holding the claim is the top page right now.
    ClaimId claim(DeliveryRoute route, std::function<bool()> isCurrent);
    void update(ClaimId claim, DeliveryRoute route);
    void release(ClaimId claim);
    // Records the selected workspace tab; destinations without an address are not recorded.
    void visit(DeliveryRoute route);
    // Schedules the one notification of this turn (also used when a page stack changed).
    void markChanged();

    std::optional<DeliveryRoute> current() const;
    std::optional<QString> address() const;
    std::optional<DeliveryRoute> visited() const { return m_visited; }
    QList<DeliveryRoute> claimedRoutes() const;
    bool isNotificationScheduled() const { return m_notificationScheduled; }
    // The position of the visited destination in a tab list, 0 when absent.
    int initialIndex(const QList<DeliveryRoute>& routes) const;

Q_SIGNALS:
    void changed();

private:
    struct Claim {
        ClaimId id;
        DeliveryRoute route;
        std::function<bool()> isCurrent;
    };

    void notify();

    std::vector<Claim> m_claims;
    std::optional<DeliveryRoute> m_visited;
    bool m_notificationScheduled = false;
    ClaimId m_nextId = 1;
};
