#pragma once

#include "domain/records/record.h"
#include "navigation/delivery_route.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DeliveryAddressBook;
class DeliveryTabRouteMarker;
class QStackedWidget;
class QTabBar;

/**
 * The workspace's tab bar and pages, for the tabs the current shop and rights allow, in route order.
 * Keyed by "delivery-tabs:" + scope key + ":" + the routes: the bar and its pages are made again only
 * when that key changes (another shop, other rights), and then open on the tab last visited if it is
 * still there. The orders page is the body's and survives every rebuild; the other pages come from a
 * factory and are made when their tab is first shown, so hidden tabs load nothing.
 */
class DeliveryWorkspaceTabs : public QWidget {
    Q_OBJECT

public:
    // Makes the page of a route other than orders; null leaves the tab empty.
    using PageFactory = std::function<QWidget*(DeliveryRoute route)>;

    DeliveryWorkspaceTabs(QWidget* ordersPage, PageFactory pages, QWidget* parent = nullptr,
                          DeliveryAddressBook* book = nullptr);
    ~DeliveryWorkspaceTabs() override;

    // The tabs of this scope; rebuilds only when the key changes.
    void setScope(const std::optional<Record>& scope);

    QString key() const { return m_key; }
    QList<DeliveryRoute> routes() const { return m_routes; }
    QTabBar* tabBar() const { return m_tabBar; }
    DeliveryRoute currentRoute() const;
    // Switches to the route's tab; false when the route has no tab here.
    bool open(DeliveryRoute route);
    // The page of a route once made (the orders page always), else null.
    QWidget* page(DeliveryRoute route) const;

    static QString keyFor(const std::optional<Record>& scope, const QList<DeliveryRoute>& routes);

Q_SIGNALS:
    // A page was made (its tab was shown for the first time since the last rebuild).
    void pageCreated(DeliveryRoute route, QWidget* page);

private:
    void rebuild();
    void showCurrent();

    QPointer<QWidget> m_ordersPage;
    PageFactory m_pages;
    DeliveryAddressBook* m_book;
    QString m_key;
    QList<DeliveryRoute> m_routes;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    DeliveryTabRouteMarker* m_marker = nullptr;
    QList<QWidget*> m_slots;
    QList<QPointer<QWidget>> m_made;
};

// Switches the workspace tabs around `context` to the route's tab, when the scope offers it.
void openDeliveryTab(QWidget* context, const std::optional<Record>& scope, DeliveryRoute route);
