/*
 * Builds one tab and one stacked slot per route that deliveryWorkspaceRoutes allows for the scope,
 * and fills a slot only when its tab is first shown. setScope compares a key made from the scope
 * and the route names and calls rebuild only when that key changes. rebuild pulls the orders page
 * out of the old tab view, throws the rest away, and lays out a new bar, stack and
 * DeliveryTabRouteMarker. showCurrent, run on each change of the current tab, puts the page into
 * its slot: the orders page for the orders route, and a page from the factory for any other route.
 */
#include "presentation/workspace/delivery_workspace_tabs.h"

#include "domain/scope/delivery_scope_rules.h"
#include "domain/scope/delivery_workspace_routes.h"
#include "presentation/controls/material_icon.h"
#include "presentation/shell/delivery_tab_route_marker.h"

#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The route's name in keys and object names.
QString routeName(DeliveryRoute route) {
    // Routes not named here fall back to their address, or to an empty string when they have none,
    // so two such routes can give the same name.
    switch (route) {
    case DeliveryRoute::orders:
        return u"orders"_s;
    case DeliveryRoute::balance:
        return u"balance"_s;
    case DeliveryRoute::supervision:
        return u"supervision"_s;
    case DeliveryRoute::map:
        return u"map"_s;
    case DeliveryRoute::couriers:
        return u"couriers"_s;
    default:
        return deliveryRouteAddress(route).value_or(QString());
    }
}
} // namespace

DeliveryWorkspaceTabs::DeliveryWorkspaceTabs(QWidget* ordersPage, PageFactory pages, QWidget* parent,
                                             DeliveryAddressBook* book)
    : QWidget(parent)
    , m_ordersPage(ordersPage)
    , m_pages(std::move(pages))
    , m_book(book) {
    setObjectName(u"deliveryWorkspaceTabs"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ordersPage->setParent(this);
    m_ordersPage->hide();
}

DeliveryWorkspaceTabs::~DeliveryWorkspaceTabs() = default;

QString DeliveryWorkspaceTabs::keyFor(const std::optional<Record>& scope,
                                      const QList<DeliveryRoute>& routes) {
    // Example: a scope whose key is K with routes orders then map gives
    // "delivery-tabs:K:orders,map"; with no scope it gives "delivery-tabs::orders,map". The order
    // of the routes is part of the key.
    QStringList names;
    for (DeliveryRoute route : routes)
        names.append(routeName(route));
    const QString scopeKey = scope ? deliveryScopeKey(*scope) : QString();
    return u"delivery-tabs:"_s + scopeKey + u":"_s + names.join(u","_s);
}

void DeliveryWorkspaceTabs::setScope(const std::optional<Record>& scope) {
    const QList<DeliveryRoute> routes = deliveryWorkspaceRoutes(scope);
    const QString key = keyFor(scope, routes);
    // Same scope key and same routes: the tabs, their made pages and the current tab stay as they
    // are.
    if (key == m_key)
        return;
    m_key = key;
    m_routes = routes;
    rebuild();
}

void DeliveryWorkspaceTabs::rebuild() {
    // The orders page outlives the tab view; everything else goes with it.
    if (m_ordersPage) {
        m_ordersPage->hide();
        m_ordersPage->setParent(this);
    }
    // The orders page was reparented to this widget just above, so deleting the old marker does
    // not take the orders page with it.
    delete m_marker;
    m_marker = nullptr;
    // Clears the made pages along with the slots, so after a rebuild each page is made again the
    // first time its tab is shown.
    m_slots.clear();
    m_made.clear();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(u"deliveryTabBar"_s);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setElideMode(Qt::ElideNone);
    m_tabBar->setIconSize(QSize(20, 20));
    m_stack = new QStackedWidget;
    for (DeliveryRoute route : std::as_const(m_routes)) {
        // "&" would read as a mnemonic marker ("Bilan & dépôts").
        QString label = deliveryWorkspaceRouteLabel(route);
        m_tabBar->addTab(
            MaterialIcon::icon(deliveryWorkspaceRouteIcon(route), DeliveryColorRole::onSurfaceVariant),
            label.replace(u'&', u"&&"_s));
        // Each route gets an empty slot with its own layout at the same index as its tab, so the
        // tab index, the m_routes index, the m_slots index and the m_made index always match.
        auto* slot = new QWidget;
        slot->setObjectName(u"deliveryTabPage-"_s + routeName(route));
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(slot);
        m_slots.append(slot);
        m_made.append(nullptr);
    }
    // Picked before connecting currentChanged, so choosing the first tab does not run showCurrent;
    // showCurrent is then called once by hand at the end.
    m_tabBar->setCurrentIndex(DeliveryTabRouteMarker::initialIndex(m_routes, m_book));
    column->addWidget(m_tabBar, 0, Qt::AlignLeft);
    column->addWidget(m_stack, 1);
    m_marker = new DeliveryTabRouteMarker(m_routes, m_tabBar, content, this, m_book);
    layout()->addWidget(m_marker);
    connect(m_tabBar, &QTabBar::currentChanged, this, &DeliveryWorkspaceTabs::showCurrent);
    showCurrent();
}

void DeliveryWorkspaceTabs::showCurrent() {
    const int index = m_tabBar->currentIndex();
    // Covers an empty bar, whose current index is -1, and any index beyond the routes.
    if (index < 0 || index >= m_routes.size())
        return;
    const DeliveryRoute route = m_routes.at(index);
    // A tab whose page came back null stays unmade, so the factory is asked again each time that
    // tab is shown.
    if (!m_made.at(index)) {
        QWidget* page =
            route == DeliveryRoute::orders ? m_ordersPage.data() : (m_pages ? m_pages(route) : nullptr);
        if (page) {
            m_slots.at(index)->layout()->addWidget(page);
            page->show();
            m_made[index] = page;
            // Emitted once per page per rebuild, right after the page has been placed in its slot
            // and shown.
            Q_EMIT pageCreated(route, page);
        }
    }
    m_stack->setCurrentIndex(index);
}

DeliveryRoute DeliveryWorkspaceTabs::currentRoute() const {
    // Before the first rebuild, or with no current tab, the route reported is orders.
    const int index = m_tabBar ? m_tabBar->currentIndex() : -1;
    return index >= 0 && index < m_routes.size() ? m_routes.at(index) : DeliveryRoute::orders;
}

bool DeliveryWorkspaceTabs::open(DeliveryRoute route) {
    const qsizetype index = m_routes.indexOf(route);
    if (index < 0 || !m_tabBar)
        return false;
    // When the index differs from the current one, currentChanged runs showCurrent, which makes
    // the page if needed. When it is already current, its page was made when it became current.
    m_tabBar->setCurrentIndex(int(index));
    return true;
}

QWidget* DeliveryWorkspaceTabs::page(DeliveryRoute route) const {
    if (route == DeliveryRoute::orders)
        return m_ordersPage;
    const qsizetype index = m_routes.indexOf(route);
    // value() gives a null pointer for an index past the end, and the QPointer is null once a made
    // page has been destroyed.
    return index < 0 ? nullptr : m_made.value(index).data();
}

void openDeliveryTab(QWidget* context, const std::optional<Record>& scope, DeliveryRoute route) {
    // Stops at the nearest DeliveryWorkspaceTabs above the context, whether or not it offers the
    // route. The check uses the routes of the scope passed in, not the tabs' own list, and open()
    // still returns false when the tabs lack the route.
    for (QWidget* widget = context; widget; widget = widget->parentWidget())
        if (auto* tabs = qobject_cast<DeliveryWorkspaceTabs*>(widget)) {
            if (deliveryWorkspaceRoutes(scope).contains(route))
                tabs->open(route);
            return;
        }
}
