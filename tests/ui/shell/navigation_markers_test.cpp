/*
 * Checks how route markers claim routes in a shared DeliveryAddressBook, and how
 * DeliveryRouteInformation reports the location of the route in front. Showing a marker's page
 * claims its route, and closing it releases the claim; the book notifies once per turn. The Window
 * fixture nests a tab bar with a DeliveryTabRouteMarker inside a navigator inside a
 * DeliveryTabTitleScope, all sharing one book and one information object. Each change is followed
 * by nextTurn so that claims and notifications have landed before anything is checked.
 */
#include "navigation/delivery_address_book.h"
#include "navigation/delivery_route_information.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/delivery_tab_route_marker.h"
#include "presentation/shell/delivery_tab_title_scope.h"
#include "presentation/shell/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Default tabs; their order fixes the indices, so index 1 is balance.
const QList<DeliveryRoute> workspaceTabs{DeliveryRoute::orders, DeliveryRoute::balance, DeliveryRoute::map};

// Lets queued notifications and deferred deletions of this turn happen.
void nextTurn() {
    // processEvents does not deliver DeferredDelete events outside a running event loop, so they
    // are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A window: a title scope around a navigator whose root is a workspace with tabs.
struct Window {
    // Tab titles are the route addresses, or empty for a route without one. The starting index
    // comes from the book, so a reopened window lands on the last visited tab.
    explicit Window(const QList<DeliveryRoute>& tabs = workspaceTabs) {
        auto* workspace = new QWidget;
        auto* layout = new QVBoxLayout(workspace);
        tabBar = new QTabBar(workspace);
        for (DeliveryRoute route : tabs)
            tabBar->addTab(deliveryRouteAddress(route).value_or(QString()));
        tabBar->setCurrentIndex(DeliveryTabRouteMarker::initialIndex(tabs, &book));
        layout->addWidget(tabBar);
        tabMarker = new DeliveryTabRouteMarker(tabs, tabBar, new QLabel(u"Onglet"_s), workspace, &book);
        layout->addWidget(tabMarker);
        // The navigator is rooted at the workspace, and the title scope around it is the window
        // that is sized and shown.
        navigator = new Navigator(workspace);
        scope = new DeliveryTabTitleScope(navigator, nullptr, &book, &information);
        scope->resize(800, 600);
        scope->show();
        nextTurn();
    }
    // Deleting the scope in the body happens before the book and the information members are
    // destroyed.
    ~Window() { delete scope; }

    DeliveryAddressBook book;
    DeliveryRouteInformation information;
    QTabBar* tabBar;
    DeliveryTabRouteMarker* tabMarker;
    Navigator* navigator;
    DeliveryTabTitleScope* scope;
};

} // namespace

// Two markers shown in the same turn cause no notification until the turn ends, then exactly one.
TEST(DeliveryRouteMarker, TwoMarkersInOneTurnNotifyOnce) {
    DeliveryAddressBook book;
    QSignalSpy spy(&book, &DeliveryAddressBook::changed);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(new DeliveryRouteMarker(DeliveryRoute::orders, new QLabel(u"A"_s), &page, &book));
    layout->addWidget(new DeliveryRouteMarker(DeliveryRoute::updates, new QLabel(u"B"_s), &page, &book));
    page.show();
    EXPECT_EQ(spy.count(), 0);
    nextTurn();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(book.claimedRoutes(), (QList<DeliveryRoute>{DeliveryRoute::orders, DeliveryRoute::updates}));
    EXPECT_EQ(book.current(), DeliveryRoute::updates) << "on no page: both in front, the newest wins";
}

TEST(DeliveryRouteMarker, PushedPageComesToTheFrontAndLeavesWithItsClaim) {
    Window w;
    EXPECT_EQ(w.information.location(), u"/commandes"_s);

    // A marker with no parent becomes a page pushed onto the navigator.
    auto* updatesPage =
        new DeliveryRouteMarker(DeliveryRoute::updates, new QLabel(u"Mises à jour"_s), nullptr, &w.book);
    w.navigator->push(updatesPage);
    nextTurn();
    EXPECT_EQ(w.book.current(), DeliveryRoute::updates);
    EXPECT_EQ(w.information.location(), u"/mises-a-jour"_s);

    // A dialog without a marker: no claimed page is on top, so the newest claim stays in front.
    auto dialogTask = w.navigator->show(new DeliveryDialogOf<int>);
    nextTurn();
    EXPECT_EQ(w.book.current(), DeliveryRoute::updates);
    w.navigator->popToRoot();
    nextTurn();
    EXPECT_EQ(w.book.claimedRoutes(), QList<DeliveryRoute>{DeliveryRoute::orders})
        << "closing released the claim";
    EXPECT_EQ(w.book.current(), DeliveryRoute::orders);
    EXPECT_EQ(w.information.location(), u"/commandes"_s);
    // popToRoot closed the dialog without a value, so its task yields nullopt.
    EXPECT_EQ(QCoro::waitFor(std::move(dialogTask)), std::nullopt);
}

// Selecting tab 1 records balance as visited, so the next window's initial index is 1.
TEST(DeliveryTabRouteMarker, FollowsTheTabsAndReopensOnTheLastOne) {
    Window w;
    EXPECT_EQ(w.tabMarker->selectedRoute(), DeliveryRoute::orders);
    w.tabBar->setCurrentIndex(1);
    nextTurn();
    EXPECT_EQ(w.book.visited(), DeliveryRoute::balance);
    EXPECT_EQ(w.book.current(), DeliveryRoute::balance);
    EXPECT_EQ(w.information.location(), u"/bilan"_s);
    EXPECT_EQ(DeliveryTabRouteMarker::initialIndex(workspaceTabs, &w.book), 1);
    EXPECT_EQ(DeliveryTabRouteMarker::initialIndex({DeliveryRoute::orders, DeliveryRoute::map}, &w.book), 0)
        << "a shop without the balance tab opens on the first tab";
}

// Tab index 3 with only two routes clamps to the last route, map. A marker without a tab bar
// selects the first route.
TEST(DeliveryTabRouteMarker, SelectionIsClampedToTheList) {
    DeliveryAddressBook book;
    QTabBar tabs;
    for (int i = 0; i < 4; ++i)
        tabs.addTab(QString::number(i));
    tabs.setCurrentIndex(3);
    DeliveryTabRouteMarker marker({DeliveryRoute::orders, DeliveryRoute::map}, &tabs, nullptr, nullptr,
                                  &book);
    EXPECT_EQ(marker.selectedRoute(), DeliveryRoute::map);
    DeliveryTabRouteMarker withoutTabs({DeliveryRoute::couriers, DeliveryRoute::map}, nullptr, nullptr,
                                       nullptr, &book);
    EXPECT_EQ(withoutTabs.selectedRoute(), DeliveryRoute::couriers);
}
