/*
 * Shows an order's amounts in one of three ways: a wrapped "remaining" text, an error line when
 * the amounts cannot be read, or a group of tinted tiles. deliveryAmountsContentForView turns any
 * exception from the domain parser into the unreadable kind. setContent stores the content and
 * shows the matching child. TileArea reads the owner's m_content to measure, place and paint the
 * tiles. A single rects(width) pass serves heightForWidth, painting and tileRects, so the tests,
 * the layout and the drawing all agree on tile positions.
 */
#include "presentation/orders/delivery_financial_amounts.h"

#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Pixel sizes shared by tileSize, rects and paintEvent; changing one moves both measurement and
// drawing.
constexpr int tileIconSize = 14;
constexpr int tilePaddingX = 10;
constexpr int tilePaddingY = 6;
constexpr int tileGap = 4;
constexpr qreal tileFillOpacity = 0.08;
constexpr int tileSpacing = 6;

// Any tone not listed, primary included, falls back to the primary role.
DeliveryColorRole roleOf(DeliveryAmountTone tone) {
    switch (tone) {
    case DeliveryAmountTone::secondary:
        return DeliveryColorRole::secondary;
    case DeliveryAmountTone::tertiary:
        return DeliveryColorRole::tertiary;
    case DeliveryAmountTone::error:
        return DeliveryColorRole::error;
    default:
        return DeliveryColorRole::primary;
    }
}

// Fonts are taken from the current theme on every call, so measuring and painting follow a theme
// change.
QFont captionFont() {
    return DeliveryTheme::current().font(DeliveryTextStyle::labelSmall);
}

QFont amountFont() {
    QFont font = DeliveryTheme::current().font(DeliveryTextStyle::titleSmall);
    font.setBold(true);
    return font;
}
} // namespace

DeliveryAmountsContent deliveryAmountsContentForView(const Record& row) noexcept {
    try {
        // The function is noexcept: every exception the parser throws becomes an unreadable
        // content with the error text.
        return deliveryAmountsContent(row);
    } catch (...) {
        DeliveryAmountsContent unreadable;
        unreadable.kind = DeliveryAmountsContent::Kind::unreadable;
        unreadable.text = DeliveryCardText::unreadableAmounts.toString();
        return unreadable;
    }
}

// The tiles, laid out in rows that wrap (as a flow layout would) and drawn in one pass.
class DeliveryFinancialAmounts::TileArea : public QWidget {
public:
    explicit TileArea(const DeliveryFinancialAmounts* owner)
        : m_owner(owner) {
        // Its height follows its width: the layout asks heightForWidth rather than taking the size hint.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The width is the wider of the top line (icon, gap, caption) and the amount, plus padding on
    // both sides. Example: caption 50 and amount 70 give top 14 + 4 + 50 = 68 and width max(68,
    // 70) + 20 = 90.
    static QSize tileSize(const DeliveryAmountTile& tile) {
        const QFontMetrics caption(captionFont());
        const QFontMetrics amount(amountFont());
        const int top = tileIconSize + tileGap + caption.horizontalAdvance(tile.caption);
        const int width = std::max(top, amount.horizontalAdvance(tile.amount)) + 2 * tilePaddingX;
        const int height = std::max(tileIconSize, caption.height()) + 2 + amount.height() + 2 * tilePaddingY;
        return {width, height};
    }

    QList<QRect> rects(int width) const {
        QList<QRect> placed;
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (const DeliveryAmountTile& tile : m_owner->m_content.tiles) {
            QSize size = tileSize(tile);
            // A tile never claims more than the available width, and never less than 1 px.
            size.setWidth(std::min(size.width(), std::max(1, width)));
            // A tile wraps only when it is not first in its row and would overflow. Example at
            // width 200 with 90 px tiles: x = 0, then 96, then 192 + 90 > 200, so the third tile
            // starts a row at y = row height + 6.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + tileSpacing;
                rowHeight = 0;
            }
            placed.append(QRect(QPoint(x, y), size));
            x += size.width() + tileSpacing;
            rowHeight = std::max(rowHeight, size.height());
        }
        return placed;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QList<QRect> placed = rects(width);
        // QRect::bottom() is inclusive, hence the + 1. No tiles means zero height.
        return placed.isEmpty() ? 0 : placed.last().bottom() + 1;
    }
    // The preferred size places every tile on one row, trailing spacing included.
    QSize sizeHint() const override {
        int width = 0;
        for (const DeliveryAmountTile& tile : m_owner->m_content.tiles)
            width += tileSize(tile).width() + tileSpacing;
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The same rects as heightForWidth, in tile order, so placed[i] belongs to tiles[i].
        const QList<QRect> placed = rects(width());
        const QFontMetrics caption(captionFont());
        const QFontMetrics amount(amountFont());
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const DeliveryAmountTile& tile = m_owner->m_content.tiles.at(i);
            const QRect box = placed.at(i);
            const QColor color = theme.color(roleOf(tile.tone));
            QPainterPath shape;
            shape.addRoundedRect(QRectF(box), 12, 12);
            painter.fillPath(shape, deliveryWithOpacity(color, tileFillOpacity));
            // The icon is centred vertically within the top line, which is as tall as the taller
            // of icon and caption.
            const int lineHeight = std::max(tileIconSize, caption.height());
            const QRect icon(box.left() + tilePaddingX,
                             box.top() + tilePaddingY + (lineHeight - tileIconSize) / 2, tileIconSize,
                             tileIconSize);
            painter.setPen(color);
            painter.setFont(MaterialIcon::font(tileIconSize));
            painter.drawText(icon, Qt::AlignCenter, MaterialIcon::glyph(tile.icon));
            painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
            painter.setFont(captionFont());
            painter.drawText(
                QRect(icon.right() + 1 + tileGap, box.top() + tilePaddingY, box.width(), lineHeight),
                Qt::AlignVCenter | Qt::AlignLeft, tile.caption);
            painter.setPen(color);
            painter.setFont(amountFont());
            // The amount goes 2 px below the top line, between the paddings, with an ellipsis when
            // it is too wide.
            const QRect amountRect(box.left() + tilePaddingX, box.top() + tilePaddingY + lineHeight + 2,
                                   box.width() - 2 * tilePaddingX, amount.height());
            painter.drawText(amountRect, Qt::AlignVCenter | Qt::AlignLeft,
                             amount.elidedText(tile.amount, Qt::ElideRight, amountRect.width()));
        }
    }

private:
    const DeliveryFinancialAmounts* m_owner;
};

DeliveryFinancialAmounts::DeliveryFinancialAmounts(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel)
    , m_unreadable(new QLabel(DeliveryCardText::unreadableAmounts.toString()))
    , m_tileArea(new TileArea(this)) {
    setObjectName(u"deliveryAmounts"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_text->setObjectName(u"deliveryAmountsText"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    DeliveryTheme::styleText(m_text, DeliveryTextStyle::labelLarge, DeliveryColorRole::onSurface);
    layout->addWidget(m_text);
    m_unreadable->setObjectName(u"deliveryAmountsUnreadable"_s);
    DeliveryTheme::styleText(m_unreadable, DeliveryTextStyle::bodySmall, DeliveryColorRole::error);
    layout->addWidget(m_unreadable);
    m_unreadable->hide();
    layout->addWidget(m_tileArea);
    m_text->hide();
    m_tileArea->hide();
    hide();
}

DeliveryFinancialAmounts::~DeliveryFinancialAmounts() = default;

QList<QRect> DeliveryFinancialAmounts::tileRects(int width) const {
    return m_tileArea->rects(width);
}

void DeliveryFinancialAmounts::setContent(const DeliveryAmountsContent& content) {
    // The first call always applies, even when the content equals the default-constructed one.
    if (content == m_content && m_initialised)
        return;
    m_initialised = true;
    m_content = content;
    using Kind = DeliveryAmountsContent::Kind;
    m_text->setText(content.kind == Kind::remaining ? content.text : QString());
    m_text->setVisible(content.kind == Kind::remaining);
    m_unreadable->setVisible(content.kind == Kind::unreadable);
    QStringList spoken;
    for (const DeliveryAmountTile& tile : content.tiles)
        spoken.append(tile.caption + u" : "_s + tile.amount);
    // Screen readers get every tile as "caption : amount", joined by commas.
    m_tileArea->setAccessibleName(spoken.join(u", "_s));
    m_tileArea->setVisible(!content.tiles.isEmpty());
    // The tile area's height depends on its tiles, so the layout must query it again.
    m_tileArea->updateGeometry();
    m_tileArea->update();
    // The whole widget hides when there is nothing to show, so it takes no room in the card.
    setVisible(content.kind != Kind::nothing);
    updateGeometry();
}
