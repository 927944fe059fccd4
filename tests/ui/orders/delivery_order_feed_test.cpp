// The order feed: widgets only for what is in view, rows updated in place by a refresh, fold states
// and the scroll position kept, the empty text, and malformed rows that show their fallbacks.

#include "domain/orders/delivery_feed.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/orders/delivery_card.h"
#include "presentation/orders/delivery_financial_amounts.h"
#include "presentation/orders/delivery_list_row.h"
#include "presentation/orders/delivery_order_feed.h"
#include "presentation/orders/delivery_recipient.h"
#include "presentation/orders/delivery_status_badge.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixed clock injected into every feed so time-dependent texts, such as waiting labels, do not
// depend on when the test runs.
const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

// Builds a well-formed order number n with three lines of 2000 milliunits, amounts as strings of
// minor units and no courier. The invoice number is zero-padded to five digits: n = 7 gives id
// "d7" and invoice "F-00007".
Record order(int n, const QString& status = u"planned"_s) {
    Record financial{{u"currency_code"_s, u"EUR"_s},         {u"planned_minor"_s, u"1000"_s},
                     {u"confirmed_sales_minor"_s, u"0"_s},   {u"cash_declared_minor"_s, u"0"_s},
                     {u"deposited_minor"_s, u"0"_s},         {u"cash_to_deposit_minor"_s, u"0"_s},
                     {u"uncollected_sales_minor"_s, u"0"_s}, {u"unsold_minor"_s, u"0"_s},
                     {u"cancelled_minor"_s, u"0"_s}};
    QJsonArray lines;
    for (int i = 0; i < 3; ++i)
        lines.append(Record{{u"label"_s, u"Produit %1"_s.arg(i)},
                            {u"planned_quantity_milliunits"_s, 2000},
                            {u"delivered_quantity_milliunits"_s, 0}});
    return Record{
        {u"delivery_id"_s, u"d%1"_s.arg(n)},
        {u"order_id"_s, u"o%1"_s.arg(n)},
        {u"invoice_number"_s, u"F-%1"_s.arg(n, 5, 10, QChar(u'0'))},
        {u"revision"_s, 1},
        {u"status"_s, status},
        {u"courier_member_id"_s, QJsonValue::Null},
        {u"recipient"_s, Record{{u"name"_s, u"Client %1"_s.arg(n)}, {u"phone"_s, u"+33 6 00 00 00 00"_s}}},
        {u"lines"_s, lines},
        {u"financial"_s, financial}};
}

// Ids run from d0 to d(count-1) in list order.
Records orders(int count) {
    Records rows;
    for (int n = 0; n < count; ++n)
        rows.append(order(n));
    return rows;
}

// An empty filter shows every row. compact chooses DeliveryListRow widgets over DeliveryCard,
// which is what the tests' casts rely on.
DeliveryOrderFeed::Content content(const Records& rows, bool compact = true) {
    DeliveryOrderFeed::Content content;
    content.feed = DeliveryFeed(rows);
    content.shown = content.feed.filter({});
    content.compact = compact;
    content.actionsEnabled = true;
    return content;
}

struct FeedFixture {
    DeliveryOrderFeed feed;
    // The fixed-height header sits above the orders. Showing the feed and processing events before
    // any content gives the viewport its real size.
    explicit FeedFixture(int width = 900, int height = 700) {
        auto* header = new QLabel(u"En-tête"_s);
        header->setFixedHeight(120);
        feed.setHeader(header);
        feed.setClock([] { return kNow; });
        feed.resize(width, height);
        feed.show();
        QApplication::processEvents();
    }
    // Events are processed after each change so layout and widget reuse finish before assertions.
    void set(DeliveryOrderFeed::Content c) {
        feed.setContent(std::move(c));
        QApplication::processEvents();
    }
    void scrollTo(int value) {
        feed.verticalScrollBar()->setValue(value);
        QApplication::processEvents();
    }
    // Order widgets alive, deleted ones excepted.
    int live() {
        // Deferred deletions are flushed first, so widgets already scheduled for deletion are gone
        // before counting.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(feed.orderWidgets().size());
    }
};

} // namespace

// Three thousand orders must keep fewer than forty widgets alive, both at the top and after thirty
// page-downs, with at most eighty ever created. The scroll range must still span every order at
// more than 50 pixels each.
TEST(DeliveryOrderFeed, KeepsWidgetsInProportionToTheView) {
    for (const bool compact : {true, false}) {
        FeedFixture f;
        f.set(content(orders(3000), compact));
        EXPECT_EQ(f.feed.orderCount(), 3000);
        const int atTop = f.live();
        EXPECT_GT(atTop, 0);
        EXPECT_LT(atTop, 40) << "compact " << compact;
        // Page down through a good part of the feed: the number alive stays bounded.
        for (int i = 0; i < 30; ++i)
            f.scrollTo(f.feed.verticalScrollBar()->value() + f.feed.viewport()->height());
        EXPECT_LT(f.live(), 40) << "compact " << compact;
        // Widgets that left the view were reused: each shows the order it is keyed by now.
        for (QWidget* widget : f.feed.orderWidgets()) {
            // The id is "d" followed by the order number: "d123" gives 123, so the expected title
            // is "F-00123".
            const int n = widget->property("deliveryId").toString().mid(1).toInt();
            const QString title = compact ? qobject_cast<DeliveryListRow*>(widget)->header()->texts().title
                                          : qobject_cast<DeliveryCard*>(widget)->titleLabel()->text();
            EXPECT_EQ(title, u"F-%1"_s.arg(n, 5, 10, QChar(u'0')));
        }
        EXPECT_LT(f.feed.createdOrderWidgets(), 80u) << "made once, then reused";
        EXPECT_GT(f.feed.verticalScrollBar()->maximum(), 3000 * 50) << "the scroll range covers every order";
    }
}

// A refresh with equal rows reuses every widget and keeps the scroll position and unfolded rows. A
// changed row updates its existing widget, and fold state survives a widget leaving the view.
TEST(DeliveryOrderFeed, UnchangedRefreshKeepsWidgetsScrollAndFolds) {
    FeedFixture f;
    const Records rows = orders(500);
    f.set(content(rows));
    f.scrollTo(4000);
    QList<QWidget*> before = f.feed.orderWidgets();
    ASSERT_FALSE(before.isEmpty());
    // The second widget in view is used, a row the scroll has placed in the viewport.
    auto* row = qobject_cast<DeliveryListRow*>(before.at(1));
    ASSERT_NE(row, nullptr);
    const QString unfoldedId = row->property("deliveryId").toString();
    QTest::mouseClick(row->header(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(f.feed.isUnfolded(unfoldedId));
    before = f.feed.orderWidgets();
    const int scroll = f.feed.verticalScrollBar()->value();
    const quint64 created = f.feed.createdOrderWidgets();

    // A new snapshot with equal rows (decoded again, so other objects).
    Records again;
    for (const Record& r : rows)
        again.append(QJsonDocument::fromJson(QJsonDocument(r).toJson()).object());
    f.set(content(again));
    EXPECT_EQ(f.feed.createdOrderWidgets(), created) << "no widget made again";
    EXPECT_EQ(f.feed.orderWidgets(), before) << "the very same widgets";
    EXPECT_EQ(f.feed.verticalScrollBar()->value(), scroll);
    auto* same = qobject_cast<DeliveryListRow*>(f.feed.orderWidget(unfoldedId));
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(same->isUnfolded());

    // One order changes: its widget shows it, no widget is made.
    const QString changedId = before.first()->property("deliveryId").toString();
    Records changed = again;
    // Only the row behind the first widget gets a new invoice number, so only that widget's title
    // should change.
    for (Record& r : changed)
        if (textOf(r, u"delivery_id") == changedId)
            r.insert(u"invoice_number"_s, u"F-NOUVELLE"_s);
    f.set(content(changed));
    EXPECT_EQ(f.feed.createdOrderWidgets(), created);
    EXPECT_EQ(qobject_cast<DeliveryListRow*>(f.feed.orderWidget(changedId))->header()->texts().title,
              u"F-NOUVELLE"_s);

    // Scrolled away and back: the row is unfolded again.
    f.scrollTo(0);
    EXPECT_EQ(f.feed.orderWidget(unfoldedId), nullptr);
    f.feed.scrollToOrder(unfoldedId);
    QApplication::processEvents();
    auto* back = qobject_cast<DeliveryListRow*>(f.feed.orderWidget(unfoldedId));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isUnfolded());
    EXPECT_NE(back->card(), nullptr) << "the card exists while unfolded";
}

// Scroll positions are kept per key: the first key's position survives a switch to another key and
// back, while a new key starts at the top.
TEST(DeliveryOrderFeed, ScrollPositionPerKeyAndEmptyText) {
    FeedFixture f;
    f.feed.setScrollKey(u"commands:w1:s1"_s);
    f.set(content(orders(300)));
    f.scrollTo(2500);
    f.feed.setScrollKey(u"commands:w1:s2"_s);
    f.set(content(orders(200)));
    EXPECT_EQ(f.feed.verticalScrollBar()->value(), 0) << "another shop starts at the top";
    f.feed.setScrollKey(u"commands:w1:s1"_s);
    f.set(content(orders(300)));
    EXPECT_EQ(f.feed.verticalScrollBar()->value(), 2500);

    // With no rows, the empty text stays hidden while busy and shows the filter hint once the
    // refresh is over.
    DeliveryOrderFeed::Content none = content({});
    none.busy = true;
    f.set(none);
    EXPECT_FALSE(f.feed.emptyLabel()->isVisible()) << "not while a refresh runs";
    none.busy = false;
    f.set(none);
    EXPECT_TRUE(f.feed.emptyLabel()->isVisible());
    EXPECT_EQ(f.feed.emptyLabel()->text(), u"Aucune commande pour ce filtre. Essayez « Toutes »."_s);
}

TEST(DeliveryOrderFeed, CardsShowTheirTextsAndFallbacks) {
    // A wide fixture, so badges show their labels.
    FeedFixture f(1280, 900);
    Record malformed = order(1, u"in_transit"_s);
    // An amount written "1,5" is not an integer count of minor units, so the card falls back to
    // the "to check" label.
    malformed.insert(u"financial"_s, Record{{u"currency_code"_s, u"EUR"_s}, {u"planned_minor"_s, u"1,5"_s}});
    malformed.insert(u"lines"_s, u"not a list"_s);
    malformed.insert(u"courier_member_id"_s, u"m1"_s);
    malformed.insert(u"courier_name"_s, u"<b>Awa</b>"_s);
    // An unreadable activity date must hide the waiting chip rather than show a wrong duration.
    malformed.insert(u"last_activity_at"_s, u"hier"_s);
    Record cash = order(2);
    // Without a financial object, the top-level remaining amount drives the amounts text, and a
    // null invoice number makes the title use the order id.
    cash.remove(u"financial"_s);
    cash.insert(u"remaining_minor"_s, u"4550"_s);
    cash.insert(u"currency_code"_s, u"EUR"_s);
    cash.insert(u"invoice_number"_s, QJsonValue::Null);
    f.set(content({order(0), malformed, cash}, false));

    auto* first = qobject_cast<DeliveryCard*>(f.feed.orderWidget(u"d0"_s));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLabel()->text(), u"F-00000"_s);
    EXPECT_EQ(first->badge()->label(), u"À prendre"_s);
    EXPECT_TRUE(first->badge()->showsLabel()) << "a wide window";
    EXPECT_EQ(first->lineViews().size(), 3);
    EXPECT_EQ(first->otherLinesButton()->text(), u"1 autres produits"_s);
    EXPECT_EQ(first->amounts()->content().tiles.size(), 5) << "no invoice total, nothing cancelled";
    // At width 1000 the amounts lay out one rectangle per tile.
    EXPECT_EQ(first->amounts()->tileRects(1000).size(), 5);
    EXPECT_TRUE(first->recipient()->phoneLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    auto* broken = qobject_cast<DeliveryCard*>(f.feed.orderWidget(u"d1"_s));
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->amounts()->unreadableLabel()->isVisible());
    EXPECT_EQ(broken->amounts()->unreadableLabel()->text(), u"Montants à vérifier"_s);
    EXPECT_TRUE(broken->lineViews().isEmpty());
    EXPECT_FALSE(broken->waitingChip()->isVisible()) << "an unreadable date gives no waiting label";
    // The courier name keeps its markup characters as text because the label is plain text.
    EXPECT_EQ(broken->captionLabel()->text(), u"Prise par <b>Awa</b>"_s);
    EXPECT_EQ(broken->captionLabel()->textFormat(), Qt::PlainText) << "backend text is never markup";

    auto* remaining = qobject_cast<DeliveryCard*>(f.feed.orderWidget(u"d2"_s));
    ASSERT_NE(remaining, nullptr);
    EXPECT_EQ(remaining->titleLabel()->text(), u"Commande o2"_s);
    EXPECT_EQ(remaining->amounts()->textLabel()->text(), u"À encaisser : 45,50 EUR"_s);

    // "N autres produits" unfolds, and the feed remembers it for the order.
    QTest::mouseClick(first->otherLinesButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(first->areOtherLinesShown());
    f.set(content({order(0), malformed, cash}, false));
    EXPECT_TRUE(qobject_cast<DeliveryCard*>(f.feed.orderWidget(u"d0"_s))->areOtherLinesShown());
}

// At 560 pixels wide the badge shows only its icon, with the label and description in the tooltip.
// Widening the window brings the label back.
TEST(DeliveryOrderFeed, NarrowWindowsShowBadgeIconsOnly) {
    QWidget window;
    window.resize(560, 800);
    auto* feed = new DeliveryOrderFeed(&window);
    feed->setClock([] { return kNow; });
    feed->resize(560, 800);
    window.show();
    QApplication::processEvents();
    feed->setContent(content({order(0)}, false));
    QApplication::processEvents();
    auto* card = qobject_cast<DeliveryCard*>(feed->orderWidget(u"d0"_s));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->badge()->showsLabel());
    EXPECT_EQ(card->badge()->toolTip(),
              u"À prendre. Facture physique établie, commande pas encore prise par un livreur."_s);
    window.resize(800, 800);
    QApplication::processEvents();
    // A second pass handles events posted while the first was handled, so the resize reaches the
    // card before the check.
    QApplication::processEvents();
    EXPECT_TRUE(card->badge()->showsLabel()) << "follows the window";
}
