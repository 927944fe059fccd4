/*
 * Stacks courier tiles in a column of equal-height rows, sizing and positioning them itself rather
 * than through a layout. It finds the nearest scroll area whose viewport contains it, and watches
 * that viewport's size and scroll bar. A tile is first shown only when its row comes near the
 * visible part, so tiles far away never trigger showEvent or a picture fetch. Tiles it is given
 * become its children. A tile deleted elsewhere is dropped from the list through ChildRemoved.
 */
#include "presentation/balance/delivery_courier_tile_column.h"

#include "presentation/balance/delivery_courier_tile.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

DeliveryCourierTileColumn::DeliveryCourierTileColumn(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing) {
    setObjectName(u"deliveryCourierTileColumn"_s);
    // A fixed vertical policy makes the column exactly totalHeight tall, the height the row
    // positions assume.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

DeliveryCourierTileColumn::~DeliveryCourierTileColumn() = default;

void DeliveryCourierTileColumn::setTiles(const QList<DeliveryCourierTile*>& tiles) {
    // Rows all have the same height, so only a change in count changes the column's height.
    const bool resized = tiles.size() != m_tiles.size();
    for (DeliveryCourierTile* tile : tiles) {
        if (tile->parentWidget() != this)
            tile->setParent(this);
    }
    m_tiles = tiles;
    if (resized)
        updateGeometry();
    place();
}

int DeliveryCourierTileColumn::rowHeight() const {
    // Every tile has the same height: it depends on the fonts and the avatar, not on the texts.
    return m_tiles.isEmpty() ? 0 : m_tiles.first()->sizeHint().height();
}

int DeliveryCourierTileColumn::totalHeight() const {
    const auto count = int(m_tiles.size());
    // For 3 tiles of 60 px with a spacing of 8, this gives 3 × 60 + 2 × 8 = 196.
    return count == 0 ? 0 : count * rowHeight() + (count - 1) * m_spacing;
}

QSize DeliveryCourierTileColumn::sizeHint() const {
    return {240, totalHeight()};
}

QSize DeliveryCourierTileColumn::minimumSizeHint() const {
    return {120, totalHeight()};
}

bool DeliveryCourierTileColumn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        // A new parent can mean a different enclosing scroll area, or none.
        followScrollArea();
        break;
    case QEvent::ChildRemoved: {
        // A tile deleted before the next setTiles is forgotten at once (compared, never dereferenced).
        const QObject* child = static_cast<QChildEvent*>(event)->child();
        if (m_tiles.removeIf(
                [child](DeliveryCourierTile* tile) { return static_cast<QObject*>(tile) == child; }))
            updateGeometry();
        break;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // The fonts, and so the row height, may have changed. Both the column height and the row
        // positions follow.
        updateGeometry();
        place();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool DeliveryCourierTileColumn::eventFilter(QObject* watched, QEvent* event) {
    // A taller or shorter viewport widens or narrows the band of rows to show.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DeliveryCourierTileColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DeliveryCourierTileColumn::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    place();
}

void DeliveryCourierTileColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ancestors may be attached only after construction, so the scroll area is looked up again
    // when the column is shown.
    followScrollArea();
    place();
}

void DeliveryCourierTileColumn::followScrollArea() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor && !area; ancestor = ancestor->parentWidget()) {
        auto* candidate = qobject_cast<QAbstractScrollArea*>(ancestor);
        // Only a scroll area whose viewport holds this column counts. Another scroll area around
        // the column is passed over.
        if (candidate && candidate->viewport()->isAncestorOf(this))
            area = candidate;
    }
    QWidget* viewport = area ? area->viewport() : nullptr;
    // The same viewport keeps its filter and connection, so nothing is installed twice.
    if (viewport == m_viewport)
        return;
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    // The old scroll connection goes with the old viewport.
    disconnect(m_scrolled);
    m_viewport = viewport;
    m_scrollBar = area ? area->verticalScrollBar() : nullptr;
    if (m_viewport) {
        m_viewport->installEventFilter(this);
        // Connected after the scroll area's own connection: the page has moved when this runs.
        m_scrolled = connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { place(); });
    }
}

void DeliveryCourierTileColumn::place() {
    if (m_tiles.isEmpty())
        return;
    // The rows to show: the visible part of the scroll area and one screen above and below it.
    int bandTop = 0;
    int bandBottom = totalHeight();
    // With no scroll area, the band covers the whole column and every tile is shown.
    if (m_viewport && m_viewport->isAncestorOf(this)) {
        const int top = mapTo(m_viewport.data(), QPoint(0, 0)).y();
        const int screen = m_viewport->height();
        // The top is the column's y in viewport coordinates, and it is negative once scrolled
        // past. For a top of −1200 and a 500 px viewport, the band runs from 700 to 2200.
        bandTop = -top - screen;
        bandBottom = -top + 2 * screen;
    }
    const int height = rowHeight();
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        DeliveryCourierTile* tile = m_tiles.at(i);
        // For 60 px rows with a spacing of 8, tile 10 starts at 680. That overlaps the 700–2200
        // band, so it is placed.
        const int top = int(i) * (height + m_spacing);
        const bool near = top < bandBottom && top + height > bandTop;
        // Only a tile that has never been shown and lies outside the band is skipped. A tile shown
        // once keeps being placed, even after scrolling away.
        if (tile->isHidden() && !near)
            continue;
        const QRect row(0, top, width(), height);
        // Setting only changed geometry avoids resize and move events on every scroll step.
        if (tile->geometry() != row)
            tile->setGeometry(row);
        if (tile->isHidden())
            tile->show();
    }
}
