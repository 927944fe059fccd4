#pragma once

#include "domain/orders/delivery_feed.h"
#include "presentation/orders/delivery_card.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

/**
 * The orders of the orders tab, as compact rows or detailed cards, under a header that scrolls with
 * them (the tab's title, notices and filters). Only the orders in view (and half a screen around them)
 * have widgets: a shop of thousands of orders keeps a few dozen alive. Each order's height is measured
 * when it first comes into view and estimated before; the order at the top of the view stays put while
 * estimates are corrected.
 *
 * Widgets are keyed by delivery id and live as long as their order stays in view: a new snapshot hands
 * each its row again (an unchanged row repaints nothing); rows fold and unfold by the feed's memory, not
 * the widget's. The scroll position is kept per key (one per shop).
 */
class DeliveryOrderFeed : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 1100;
    static constexpr int spacing = 8;

    explicit DeliveryOrderFeed(QWidget* parent = nullptr);
    ~DeliveryOrderFeed() override;

    // The widget above the orders; the feed owns it.
    void setHeader(QWidget* header);
    QWidget* header() const { return m_header; }
    // The clock of the waiting labels (tests).
    void setClock(std::function<QDateTime()> now);

    struct Content {
        DeliveryFeed feed;
        QList<qsizetype> shown; // positions in feed of the orders to show, in order
        std::optional<Record> scope;
        bool compact = true;
        bool actionsEnabled = false;
        bool busy = false; // no "Essayez « Toutes »" while a refresh runs
    };
    void setContent(Content content);
    // The scroll position is remembered under the key it was reached with.
    void setScrollKey(const QString& key);

    qsizetype orderCount() const { return m_content.shown.size(); }
    // The widget of an order in view (DeliveryListRow or DeliveryCard), or null.
    QWidget* orderWidget(const QString& deliveryId) const;
    QList<QWidget*> orderWidgets() const;
    QLabel* emptyLabel() const { return m_empty; }
    // Widgets made for orders since the feed was created (a measure of churn for tests and benchmarks); a
    // widget that left the view is reused for the next order that comes into it.
    quint64 createdOrderWidgets() const { return m_created; }
    bool isUnfolded(const QString& deliveryId) const { return m_unfolded.contains(deliveryId); }
    // Scrolls so that the order is in view (measuring what lies above it as needed).
    void scrollToOrder(const QString& deliveryId);

    static QString emptyText();

Q_SIGNALS:
    // An action pressed on an order, with the row shown at that moment.
    void actionRequested(const Record& row, const DeliveryActionRequest& request);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int contentWidth() const;
    int contentLeft() const;
    int headerHeight() const;
    int estimatedHeight() const;
    void rebuildOffsets();
    // Lays out what is in view: creates, updates, measures and places widgets, drops the others.
    void layOut();
    void layOutPass(QSet<QString>& keep, bool& remeasured);
    QWidget* makeWidget(const QString& deliveryId);
    void feedInput(QWidget* widget, qsizetype slot);
    qsizetype slotAt(int y) const;
    void scheduleLayOut();
    void rememberOtherLines(const QString& deliveryId, bool shown);
    void rememberHistory(const QString& deliveryId, bool shown);
    void dropSpares();
    void updateWideness();

    Content m_content;
    QWidget* m_header = nullptr;
    QLabel* m_empty;
    std::function<QDateTime()> m_now;
    QDateTime m_passNow;
    QHash<QString, QPointer<QWidget>> m_live; // the widget of each order in view
    QList<QPointer<QWidget>> m_spare;
    // Measured heights by order, for the current width and layout; others are estimated.
    QHash<QString, int> m_measured;
    std::vector<int> m_tops; // top of each shown order below the header, plus the end
    int m_measuredWidth = -1;
    bool m_measuredCompact = true;
    QSet<QString> m_unfolded;
    QSet<QString> m_otherLinesShown;
    QSet<QString> m_historyShown;
    QHash<QString, int> m_scrollByKey;
    std::optional<int> m_pendingScroll;
    QString m_scrollKey;
    quint64 m_created = 0;
    bool m_wide = true;
    bool m_layingOut = false;
    bool m_layOutQueued = false;
    QPointer<QWidget> m_watchedWindow;
};
