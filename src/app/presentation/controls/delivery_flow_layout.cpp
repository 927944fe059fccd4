/*
 * A QLayout that places items in wrapping rows. arrange holds the whole algorithm: it fills rows
 * greedily by size-hint width, then positions each row and returns the height used; heightForWidth
 * runs it without moving anything and setGeometry runs it for real. sizeHint reports every item on
 * one row, and minimumSize the largest single item, so the layout can shrink to one item per row.
 */
#include "presentation/controls/delivery_flow_layout.h"

#include <QWidget>
#include <algorithm>

DeliveryFlowLayout::DeliveryFlowLayout(QWidget* parent, int spacing, Alignment alignment)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_alignment(alignment) {
    setContentsMargins(0, 0, 0, 0);
}

DeliveryFlowLayout::~DeliveryFlowLayout() {
    // The layout owns its items and deletes them here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void DeliveryFlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int DeliveryFlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* DeliveryFlowLayout::itemAt(int index) const {
    // value yields nullptr for an index out of range, as QLayout expects when it walks items until
    // a null.
    return m_items.value(index);
}

QLayoutItem* DeliveryFlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations DeliveryFlowLayout::expandingDirections() const {
    // The layout claims no extra space in either direction.
    return {};
}

bool DeliveryFlowLayout::hasHeightForWidth() const {
    return true;
}

int DeliveryFlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return arrange(QRect(0, 0, width, 0).marginsRemoved(margins), false) + margins.top() + margins.bottom();
}

void DeliveryFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

QSize DeliveryFlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // Width is the hints plus spacing between visible items; widths 60 and 80 with spacing 8
        // give 148.
        width += item->sizeHint().width() + (width > 0 ? m_spacing : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize DeliveryFlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size.grownBy(contentsMargins());
}

int DeliveryFlowLayout::arrange(const QRect& area, bool apply) const {
    // One empty row exists from the start, so rows.last() is always valid.
    QList<QList<QLayoutItem*>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int width = item->sizeHint().width();
        // A row breaks only once it holds an item, so an item wider than the area gets a row of
        // its own and no empty row comes before it; with area 200, spacing 8 and widths 90, 90, 90
        // the rows are [90, 90] at 188 and [90].
        if (!rows.last().isEmpty() && rowWidth + m_spacing + width > area.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : m_spacing) + width;
        rows.last().append(item);
    }
    int y = area.y();
    for (const QList<QLayoutItem*>& row : rows) {
        if (row.isEmpty())
            continue;
        // Starting at minus the spacing means the first item adds no gap.
        int width = -m_spacing;
        int height = 0;
        for (QLayoutItem* item : row) {
            width += m_spacing + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        int x = area.x();
        if (m_alignment == Alignment::centre)
            x += std::max(0, (area.width() - width) / 2);
        for (QLayoutItem* item : row) {
            // An item wider than the whole row is narrowed to it (a long label elides or wraps).
            const QSize hint = item->sizeHint();
            const QSize size(std::min(hint.width(), area.width()), hint.height());
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + m_spacing;
        }
        y += height + m_spacing;
    }
    // The last row's trailing spacing is removed: two rows 40 high with spacing 8 give 88, and an
    // empty layout gives 0.
    return std::max(0, y - area.y() - m_spacing);
}
