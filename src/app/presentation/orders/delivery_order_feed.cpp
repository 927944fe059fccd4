/*
 * Shows a long list of orders in a scroll area by building widgets only for orders near the view.
 * Each order gets a compact DeliveryListRow or a DeliveryCard, placed by hand in the viewport.
 * Heights are unknown until a widget is measured. m_tops therefore holds cumulative offsets built
 * from measured heights, or from their average. layOut() repeats up to four passes while new
 * measures differ from the assumed heights, and holds the top order in place. Widgets that leave
 * the range are pooled or deleted later. Per-order state lives in sets keyed by delivery id, so it
 * survives widget reuse.
 */
#include "presentation/orders/delivery_order_feed.h"

#include "presentation/orders/delivery_list_row.h"
#include "presentation/orders/delivery_status_badge.h"
#include "presentation/theme/delivery_theme.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThreadPool>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// This height, or the card height below, is assumed before any order has been measured.
constexpr int defaultCompactHeight = 96;
// Below this many orders a snapshot is freed in place.
constexpr qsizetype releaseAsideRows = 256;

// Frees a snapshot the feed no longer shows on a worker thread: thousands of decoded orders take
// milliseconds to free, a stall at every refresh. Objects still shared elsewhere stay alive there.
void releaseAside(DeliveryFeed feed) {
    // Smaller snapshots return here, and the feed is freed in the calling thread. Otherwise the
    // lambda owns the feed and replaces it with an empty one on the worker, so that thread drops
    // the last reference held here.
    if (feed.size() < releaseAsideRows)
        return;
    QThreadPool::globalInstance()->start([feed = std::move(feed)]() mutable { feed = DeliveryFeed(); });
}
constexpr int defaultCardHeight = 320;
// Caps the remeasure loop in layOut(), so a layout always ends.
constexpr int maximumPasses = 4;
// Widgets kept for reuse once out of view: about one screen's worth of rows, or of cards.
constexpr qsizetype maximumSpareRows = 16;
constexpr qsizetype maximumSpareCards = 6;
} // namespace

QString DeliveryOrderFeed::emptyText() {
    return u"Aucune commande pour ce filtre. Essayez « Toutes »."_s;
}

// The clock defaults to the current time. The empty-list label is a child of the viewport and
// stays hidden until layOut() shows it.
DeliveryOrderFeed::DeliveryOrderFeed(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_empty(new QLabel(emptyText(), viewport()))
    , m_now([] { return QDateTime::currentDateTime(); }) {
    setObjectName(u"deliveryOrderFeed"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    m_empty->setObjectName(u"deliveryFeedEmpty"_s);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    DeliveryTheme::styleText(m_empty, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);
    m_empty->hide();
}

// The window outlives the feed, so the event filter is removed from it.
DeliveryOrderFeed::~DeliveryOrderFeed() {
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

// The previous header is deleted, and nullptr removes the header. The filter lets a header's
// LayoutRequest queue a relayout.
void DeliveryOrderFeed::setHeader(QWidget* header) {
    if (m_header == header)
        return;
    delete m_header;
    m_header = header;
    if (m_header) {
        m_header->setParent(viewport());
        m_header->installEventFilter(this);
        m_header->show();
    }
    layOut();
}

void DeliveryOrderFeed::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

void DeliveryOrderFeed::setContent(Content content) {
    // Switching between rows and cards drops every live widget, measure and spare. deleteLater is
    // used because the call may come from inside one of those widgets' signals.
    if (content.compact != m_content.compact) {
        // Rows and cards are different widgets with different heights.
        for (const QPointer<QWidget>& widget : std::as_const(m_live))
            if (widget) {
                widget->hide();
                widget->deleteLater();
            }
        m_live.clear();
        m_measured.clear();
        dropSpares();
    }
    // The old content is kept alive until after the layout.
    Content old = std::exchange(m_content, std::move(content));
    layOut();
    // After the layout: the widgets no longer hold the old rows either.
    if (!old.feed.isFor(m_content.feed.rows()))
        releaseAside(std::move(old.feed));
}

void DeliveryOrderFeed::setScrollKey(const QString& key) {
    if (key == m_scrollKey)
        return;
    // The current scroll position is saved under the old key. The new key's saved position, or 0,
    // waits for the next layout, which sets the range before applying it.
    m_scrollByKey.insert(m_scrollKey, verticalScrollBar()->value());
    m_scrollKey = key;
    m_pendingScroll = m_scrollByKey.value(key, 0);
    layOut();
}

// Returns null for an order that has no widget because it is out of range.
QWidget* DeliveryOrderFeed::orderWidget(const QString& deliveryId) const {
    const auto it = m_live.constFind(deliveryId);
    return it == m_live.constEnd() ? nullptr : it->data();
}

QList<QWidget*> DeliveryOrderFeed::orderWidgets() const {
    QList<QWidget*> widgets;
    for (const QPointer<QWidget>& widget : m_live)
        if (widget)
            widgets.append(widget);
    // Sorting by y lists the widgets from top to bottom.
    std::ranges::sort(widgets, {}, [](QWidget* widget) { return widget->y(); });
    return widgets;
}

// The content is as wide as the viewport but never wider than the cap.
int DeliveryOrderFeed::contentWidth() const {
    return std::max(0, std::min(viewport()->width(), maximumContentWidth));
}

// Content narrower than the viewport is centred. For example, a viewport 200 px wider than the cap
// puts the content 100 px from the left.
int DeliveryOrderFeed::contentLeft() const {
    return std::max(0, (viewport()->width() - contentWidth()) / 2);
}

int DeliveryOrderFeed::headerHeight() const {
    if (!m_header || m_header->isHidden())
        return 0;
    const int width = contentWidth();
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
}

// Returns the mean of the measured heights. The sum is kept in 64 bits so many tall orders cannot
// overflow it.
int DeliveryOrderFeed::estimatedHeight() const {
    if (m_measured.isEmpty())
        return m_content.compact ? defaultCompactHeight : defaultCardHeight;
    qint64 sum = 0;
    for (int height : m_measured)
        sum += height;
    return int(sum / m_measured.size());
}

// m_tops has one entry per shown order, plus a final entry holding the total height. For example,
// heights 100 and 120 give offsets 0, 100 + spacing and 220 + 2 × spacing.
void DeliveryOrderFeed::rebuildOffsets() {
    const qsizetype count = m_content.shown.size();
    const int estimate = estimatedHeight();
    m_tops.assign(std::size_t(count) + 1, 0);
    int top = 0;
    for (qsizetype slot = 0; slot < count; ++slot) {
        m_tops[std::size_t(slot)] = top;
        const QString& id = m_content.feed.facts(m_content.shown.at(slot)).deliveryId;
        top += m_measured.value(id, estimate) + spacing;
    }
    m_tops[std::size_t(count)] = top;
}

// The last entry is left out of the search so the result stays a real slot. For example, with tops
// [0, 110, 240, 360], y = 150 gives slot 1, y = 500 gives slot 2, and a negative y gives 0.
qsizetype DeliveryOrderFeed::slotAt(int y) const {
    // The last order whose top is at or above y.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return std::max<qsizetype>(0, qsizetype(it - m_tops.begin()) - 1);
}

// All widgets in one pass receive the same time, m_passNow. The folding state comes from the
// id-keyed sets, not from the widget.
void DeliveryOrderFeed::feedInput(QWidget* widget, qsizetype slot) {
    const qsizetype index = m_content.shown.at(slot);
    DeliveryCard::Input input;
    input.row = m_content.feed.row(index);
    input.scope = m_content.scope;
    input.actionsEnabled = m_content.actionsEnabled;
    input.now = m_passNow;
    input.wide = m_wide;
    input.status = m_content.feed.workflowStatusText(index);
    input.pending = m_content.feed.facts(index).pendingDeclarations;
    const QString& id = m_content.feed.facts(index).deliveryId;
    if (auto* row = qobject_cast<DeliveryListRow*>(widget)) {
        row->setInput(input);
        row->setOtherLinesShown(m_otherLinesShown.contains(id));
        row->setHistoryShown(m_historyShown.contains(id));
        row->setUnfolded(m_unfolded.contains(id));
    } else if (auto* card = qobject_cast<DeliveryCard*>(widget)) {
        card->setInput(input);
        if (card->areOtherLinesShown() != m_otherLinesShown.contains(id))
            card->setOtherLinesShown(m_otherLinesShown.contains(id));
        card->setHistoryShown(m_historyShown.contains(id));
    }
}

QWidget* DeliveryOrderFeed::makeWidget(const QString& deliveryId) {
    // A widget that went out of view serves the next order that comes into it.
    while (!m_spare.isEmpty()) {
        QPointer<QWidget> spare = m_spare.takeLast();
        if (spare) {
            spare->setProperty("deliveryId", deliveryId);
            return spare;
        }
    }
    ++m_created;
    QWidget* widget = nullptr;
    // The order a widget shows changes as it is reused: its signals name the order it shows now.
    const auto orderOf = [](QObject* sender) { return sender->property("deliveryId").toString(); };
    if (m_content.compact) {
        auto* row = new DeliveryListRow(viewport());
        // Unfolding is tracked only for compact rows. It changes the row's height, so a relayout
        // is queued.
        connect(row, &DeliveryListRow::unfoldedChanged, this, [this, row, orderOf](bool unfolded) {
            if (unfolded)
                m_unfolded.insert(orderOf(row));
            else
                m_unfolded.remove(orderOf(row));
            scheduleLayOut();
        });
        connect(row, &DeliveryListRow::otherLinesShownChanged, this,
                [this, row, orderOf](bool shown) { rememberOtherLines(orderOf(row), shown); });
        connect(row, &DeliveryListRow::historyShownChanged, this,
                [this, row, orderOf](bool shown) { rememberHistory(orderOf(row), shown); });
        connect(row, &DeliveryListRow::actionRequested, this, &DeliveryOrderFeed::actionRequested);
        widget = row;
    } else {
        auto* card = new DeliveryCard(false, viewport());
        connect(card, &DeliveryCard::otherLinesShownChanged, this,
                [this, card, orderOf](bool shown) { rememberOtherLines(orderOf(card), shown); });
        connect(card, &DeliveryCard::historyShownChanged, this,
                [this, card, orderOf](bool shown) { rememberHistory(orderOf(card), shown); });
        connect(card, &DeliveryCard::actionRequested, this, &DeliveryOrderFeed::actionRequested);
        widget = card;
    }
    widget->setProperty("deliveryId", deliveryId);
    return widget;
}

void DeliveryOrderFeed::rememberHistory(const QString& deliveryId, bool shown) {
    if (shown)
        m_historyShown.insert(deliveryId);
    else
        m_historyShown.remove(deliveryId);
    scheduleLayOut();
}

void DeliveryOrderFeed::rememberOtherLines(const QString& deliveryId, bool shown) {
    if (shown)
        m_otherLinesShown.insert(deliveryId);
    else
        m_otherLinesShown.remove(deliveryId);
    scheduleLayOut();
}

void DeliveryOrderFeed::dropSpares() {
    for (const QPointer<QWidget>& spare : std::as_const(m_spare))
        if (spare)
            spare->deleteLater();
    m_spare.clear();
}

// Widgets are built for half a viewport above and below the visible area, in list coordinates. For
// example, with scroll 1000, view 600 and base 50, the range is 650 to 1850. `remeasured` is set
// only when a new measure differs from the height assumed in m_tops.
void DeliveryOrderFeed::layOutPass(QSet<QString>& keep, bool& remeasured) {
    const int width = contentWidth();
    const int left = contentLeft();
    const int scroll = verticalScrollBar()->value();
    const int viewHeight = viewport()->height();
    const int base = headerHeight() + spacing;
    const int from = scroll - viewHeight / 2 - base;
    const int to = scroll + viewHeight + viewHeight / 2 - base;
    const qsizetype count = m_content.shown.size();
    for (qsizetype slot = count > 0 ? slotAt(from) : 0; slot < count && m_tops[std::size_t(slot)] < to;
         ++slot) {
        const QString& id = m_content.feed.facts(m_content.shown.at(slot)).deliveryId;
        // The lookup inserts an empty entry for an order seen for the first time.
        QPointer<QWidget>& live = m_live[id];
        if (!live)
            live = makeWidget(id);
        QWidget* widget = live;
        feedInput(widget, slot);
        const int height =
            widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        const int assumed = m_tops[std::size_t(slot) + 1] - m_tops[std::size_t(slot)] - spacing;
        if (m_measured.value(id, -1) != height) {
            m_measured.insert(id, height);
            if (height != assumed)
                remeasured = true;
        }
        // The widget gets its measured height even when the offsets still assume another one. The
        // next pass moves the orders below it.
        widget->setGeometry(left, base + m_tops[std::size_t(slot)] - scroll, width, height);
        widget->show();
        keep.insert(id);
    }
}

void DeliveryOrderFeed::layOut() {
    // Setting geometry or the scroll value can call back into layOut() through scrollContentsBy(),
    // and this guard stops that re-entry. Clearing the queued flag cancels any pending scheduled
    // layout.
    if (m_layingOut)
        return;
    m_layingOut = true;
    m_layOutQueued = false;
    const int width = contentWidth();
    // A new width or mode makes every stored measure stale.
    if (width != m_measuredWidth || m_content.compact != m_measuredCompact) {
        m_measured.clear();
        m_measuredWidth = width;
        m_measuredCompact = m_content.compact;
    }
    m_passNow = m_now ? m_now() : QDateTime::currentDateTime();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));

    QSet<QString> keep;
    for (int pass = 0; pass < maximumPasses; ++pass) {
        const int headerSpace = headerHeight();
        const int base = headerSpace + spacing;
        // The order at the top of the view, to hold in place while estimates give way to measures.
        std::optional<std::pair<QString, int>> anchor;
        // The anchor is taken only when m_tops still matches the shown count and the view has
        // scrolled past the header. It records the order at the top and how far into it the view
        // starts.
        if (!m_tops.empty() && m_tops.size() == std::size_t(m_content.shown.size()) + 1 &&
            !m_content.shown.isEmpty() && bar->value() > base) {
            const qsizetype slot = slotAt(bar->value() - base);
            anchor = std::pair(m_content.feed.facts(m_content.shown.at(slot)).deliveryId,
                               bar->value() - base - m_tops[std::size_t(slot)]);
        }
        rebuildOffsets();
        // The empty text shows only when nothing is listed and the feed is not busy.
        const bool empty = m_content.shown.isEmpty() && !m_content.busy;
        const int emptyHeight = empty ? m_empty->heightForWidth(width) + 2 * spacing : 0;
        const int total = base + m_tops.back() + emptyHeight;
        bar->setRange(0, std::max(0, total - viewport()->height()));
        // A restored scroll position takes precedence over the anchor.
        if (m_pendingScroll) {
            bar->setValue(*m_pendingScroll);
            m_pendingScroll.reset();
        } else if (anchor) {
            for (qsizetype slot = 0; slot < m_content.shown.size(); ++slot)
                if (m_content.feed.facts(m_content.shown.at(slot)).deliveryId == anchor->first) {
                    bar->setValue(base + m_tops[std::size_t(slot)] + anchor->second);
                    break;
                }
        }
        // The header scrolls with the content.
        if (m_header)
            m_header->setGeometry(contentLeft(), -bar->value(), width, headerSpace);
        m_empty->setVisible(empty);
        if (empty)
            m_empty->setGeometry(contentLeft(), base + spacing - bar->value(), width,
                                 emptyHeight - 2 * spacing);

        // `keep` is reset on every pass, so only the last pass decides which widgets stay.
        keep.clear();
        bool remeasured = false;
        layOutPass(keep, remeasured);
        if (!remeasured)
            break;
    }

    // Widgets outside the final range, and entries whose widget is gone, leave m_live. Each mode
    // has its own cap on spares.
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (keep.contains(it.key()) && *it) {
            ++it;
            continue;
        }
        // Kept for reuse, or deleted later: the change may come from inside one of this widget's own signals.
        if (QWidget* widget = *it) {
            widget->hide();
            if (m_spare.size() < (m_content.compact ? maximumSpareRows : maximumSpareCards))
                m_spare.append(widget);
            else
                widget->deleteLater();
        }
        it = m_live.erase(it);
    }
    m_layingOut = false;
}

// Repeated requests collapse into one queued layout. The queued call checks the flag because a
// direct layOut() in between clears it.
void DeliveryOrderFeed::scheduleLayOut() {
    if (m_layOutQueued)
        return;
    m_layOutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_layOutQueued)
                layOut();
        },
        Qt::QueuedConnection);
}

// The first layout brings the offsets up to date. After scrolling, a second layout builds the
// widgets there. An unknown id leaves the position unchanged.
void DeliveryOrderFeed::scrollToOrder(const QString& deliveryId) {
    layOut();
    for (qsizetype slot = 0; slot < m_content.shown.size(); ++slot)
        if (m_content.feed.facts(m_content.shown.at(slot)).deliveryId == deliveryId) {
            verticalScrollBar()->setValue(headerHeight() + spacing + m_tops[std::size_t(slot)]);
            layOut();
            return;
        }
}

void DeliveryOrderFeed::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateWideness();
    layOut();
}

// The deltas are ignored because every widget is placed again from the scroll value.
void DeliveryOrderFeed::scrollContentsBy(int, int) {
    layOut();
}

bool DeliveryOrderFeed::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::LayoutRequest)
        scheduleLayOut();
    else if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateWideness();
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The feed watches its top-level window for resizes and moves to a new window after reparenting.
// It does not filter itself when it is its own window, because resizeEvent() already covers that.
void DeliveryOrderFeed::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
    updateWideness();
    layOut();
}

// A layout is queued only when the wideness actually changes.
void DeliveryOrderFeed::updateWideness() {
    const bool wide = deliveryWindowIsWide(this);
    if (wide == m_wide)
        return;
    m_wide = wide;
    scheduleLayOut();
}
