/*
 * Covers the route address table, DeliveryAddressBook and DeliveryThemeMode. Pages claim a route
 * in the book, optionally with a function telling whether they are on the top page. The book works
 * out the current route and address from these claims, falls back to the last visited tab, and
 * signals changed at most once per event-loop turn. nextTurn runs that turn so queued
 * notifications arrive. The theme test checks that a toggle moves from following the system to a
 * fixed brightness.
 */
#include "navigation/delivery_address_book.h"
#include "navigation/delivery_route.h"
#include "navigation/delivery_theme_mode.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Lets the queued notification of this turn arrive.
void nextTurn() {
    // Runs pending events once, which is when a scheduled changed signal is emitted.
    QCoreApplication::processEvents();
}

} // namespace

TEST(DeliveryRoute, Addresses) {
    // Sign-in, password reset, service unavailable and full-screen map have no address.
    const std::pair<DeliveryRoute, std::optional<QString>> cases[] = {
        {DeliveryRoute::orders, u"/commandes"_s},        {DeliveryRoute::balance, u"/bilan"_s},
        {DeliveryRoute::supervision, u"/supervision"_s}, {DeliveryRoute::map, u"/carte"_s},
        {DeliveryRoute::couriers, u"/livreurs"_s},       {DeliveryRoute::updates, u"/mises-a-jour"_s},
        {DeliveryRoute::joinTeam, u"/join"_s},           {DeliveryRoute::signIn, std::nullopt},
        {DeliveryRoute::passwordReset, std::nullopt},    {DeliveryRoute::serviceUnavailable, std::nullopt},
        {DeliveryRoute::mapFullscreen, std::nullopt},
    };
    // Fails if a route is added to deliveryRoutes without a row here.
    ASSERT_EQ(std::size(cases), std::size_t(deliveryRoutes().size()));
    for (const auto& [route, address] : cases)
        EXPECT_EQ(deliveryRouteAddress(route), address) << int(route);
}

TEST(DeliveryAddressBook, ChangesWithinOneTurnNotifyOnce) {
    DeliveryAddressBook book;
    QSignalSpy spy(&book, &DeliveryAddressBook::changed);
    // The claim, update and visit below all happen in one turn and must produce a single
    // notification.
    const auto first = book.claim(DeliveryRoute::orders, {});
    book.claim(DeliveryRoute::updates, {});
    book.update(first, DeliveryRoute::balance);
    book.visit(DeliveryRoute::balance);
    EXPECT_TRUE(book.isNotificationScheduled());
    EXPECT_EQ(spy.count(), 0) << "never during the changes themselves";
    nextTurn();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(book.isNotificationScheduled());

    book.release(first);
    nextTurn();
    EXPECT_EQ(spy.count(), 2) << "a later turn notifies again";
}

TEST(DeliveryAddressBook, NoChangeNoNotification) {
    DeliveryAddressBook book;
    book.visit(DeliveryRoute::map);
    nextTurn();
    QSignalSpy spy(&book, &DeliveryAddressBook::changed);
    // Releasing an unknown claim, revisiting the visited route or visiting a route with no address
    // changes nothing, so nothing is scheduled.
    book.release(42);                  // unknown claim
    book.visit(DeliveryRoute::map);    // already the visited one
    book.visit(DeliveryRoute::signIn); // no address: not recorded
    nextTurn();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(book.visited(), DeliveryRoute::map);
}

TEST(DeliveryAddressBook, CurrentIsTheNewestClaimOnTheTopPage) {
    DeliveryAddressBook book;
    EXPECT_EQ(book.current(), std::nullopt);
    EXPECT_EQ(book.address(), std::nullopt);

    bool workspaceOnTop = true;
    bool updatesOnTop = false;
    book.claim(DeliveryRoute::orders, [&] { return workspaceOnTop; });
    const auto updates = book.claim(DeliveryRoute::updates, [&] { return updatesOnTop; });
    // When claims report their page, the newest claim on the top page wins, even over a newer
    // claim that is not on top.
    EXPECT_EQ(book.current(), DeliveryRoute::orders) << "the newer claim is not on the top page";

    // The updates page is pushed over the workspace.
    workspaceOnTop = false;
    updatesOnTop = true;
    EXPECT_EQ(book.current(), DeliveryRoute::updates);
    EXPECT_EQ(book.address(), u"/mises-a-jour"_s);

    // A dialog without a marker is in front: nobody is on top, the newest claim wins.
    updatesOnTop = false;
    // When no claim reports being on top, the newest claim is current.
    EXPECT_EQ(book.current(), DeliveryRoute::updates);

    // The page is closed: its claim goes, the workspace is in front again.
    book.release(updates);
    workspaceOnTop = true;
    EXPECT_EQ(book.current(), DeliveryRoute::orders);
    EXPECT_EQ(book.claimedRoutes(), QList<DeliveryRoute>{DeliveryRoute::orders});
}

TEST(DeliveryAddressBook, AddressFallsBackToTheVisitedTab) {
    DeliveryAddressBook book;
    book.visit(DeliveryRoute::couriers);
    EXPECT_EQ(book.address(), u"/livreurs"_s) << "no claim: the visited tab";
    const auto signIn = book.claim(DeliveryRoute::signIn, {});
    EXPECT_EQ(book.current(), DeliveryRoute::signIn);
    // When the current route has no address, the address falls back to the visited tab's address.
    EXPECT_EQ(book.address(), u"/livreurs"_s) << "the front page has no address";
    book.update(signIn, DeliveryRoute::joinTeam);
    EXPECT_EQ(book.address(), u"/join"_s);
}

TEST(DeliveryAddressBook, InitialIndexOfTheVisitedTab) {
    const QList<DeliveryRoute> withBalance{DeliveryRoute::orders, DeliveryRoute::balance, DeliveryRoute::map};
    const QList<DeliveryRoute> withoutBalance{DeliveryRoute::orders, DeliveryRoute::map};
    DeliveryAddressBook book;
    // The result is the index of the visited route in the given list, or 0 when nothing is visited
    // or the list lacks that route.
    EXPECT_EQ(book.initialIndex(withBalance), 0) << "nothing visited";
    book.visit(DeliveryRoute::balance);
    EXPECT_EQ(book.initialIndex(withBalance), 1);
    EXPECT_EQ(book.initialIndex(withoutBalance), 0) << "another shop without that tab opens on the first";
    book.visit(DeliveryRoute::map);
    EXPECT_EQ(book.initialIndex(withoutBalance), 1);
}

TEST(DeliveryThemeMode, SwitchStopsFollowingTheSystem) {
    DeliveryThemeMode mode;
    QSignalSpy spy(&mode, &DeliveryThemeMode::changed);
    mode.setSystemBrightness(DeliveryBrightness::dark);
    EXPECT_EQ(mode.mode(), ThemeMode::system);
    EXPECT_EQ(mode.brightness(), DeliveryBrightness::dark);

    // Toggling leaves system mode for the opposite of the brightness being shown, so dark becomes
    // an explicit light.
    mode.toggle();
    EXPECT_EQ(mode.mode(), ThemeMode::light);
    EXPECT_EQ(mode.brightness(), DeliveryBrightness::light);

    mode.setSystemBrightness(DeliveryBrightness::light);
    mode.setSystemBrightness(DeliveryBrightness::dark);
    EXPECT_EQ(mode.brightness(), DeliveryBrightness::light) << "stays light whatever the system does";
    mode.toggle();
    EXPECT_EQ(mode.brightness(), DeliveryBrightness::dark);
    // Five calls and five notifications: each system brightness change notifies, even while the
    // mode is fixed.
    EXPECT_EQ(spy.count(), 5);
}
