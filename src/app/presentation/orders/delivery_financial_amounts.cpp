#include "presentation/orders/delivery_financial_amounts.h"

#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int tileIconSize = 14;
constexpr int tilePaddingX = 10;
constexpr int tilePaddingY = 6;
constexpr int tileGap = 4;
constexpr qreal tileFillOpacity = 0.08;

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
        return deliveryAmountsContent(row);
    } catch (...) {
        DeliveryAmountsContent unreadable;
        unreadable.kind = DeliveryAmountsContent::Kind::unreadable;
        unreadable.text = DeliveryCardText::unreadableAmounts.toString();
        return unreadable;
    }
}

DeliveryAmountTileView::DeliveryAmountTileView(DeliveryAmountTile tile, QWidget* parent)
    : QWidget(parent)
    , m_tile(std::move(tile)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_tile.caption + u" : "_s + m_tile.amount);
}

DeliveryAmountTileView::~DeliveryAmountTileView() = default;

void DeliveryAmountTileView::setTile(const DeliveryAmountTile& tile) {
    if (tile == m_tile)
        return;
    m_tile = tile;
    setAccessibleName(m_tile.caption + u" : "_s + m_tile.amount);
    updateGeometry();
    update();
}

QSize DeliveryAmountTileView::sizeHint() const {
    const QFontMetrics caption(captionFont());
    const QFontMetrics amount(amountFont());
    const int top = tileIconSize + tileGap + caption.horizontalAdvance(m_tile.caption);
    const int width = std::max(top, amount.horizontalAdvance(m_tile.amount)) + 2 * tilePaddingX;
    const int height = std::max(tileIconSize, caption.height()) + 2 + amount.height() + 2 * tilePaddingY;
    return {width, height};
}

QSize DeliveryAmountTileView::minimumSizeHint() const {
    return sizeHint();
}

void DeliveryAmountTileView::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    const QColor color = theme.color(roleOf(m_tile.tone));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(box, deliveryWithOpacity(color, tileFillOpacity));

    const QFontMetrics caption(captionFont());
    const int lineHeight = std::max(tileIconSize, caption.height());
    const QRect iconRect(tilePaddingX, tilePaddingY + (lineHeight - tileIconSize) / 2, tileIconSize,
                         tileIconSize);
    painter.setPen(color);
    painter.setFont(MaterialIcon::font(tileIconSize));
    painter.drawText(iconRect, Qt::AlignCenter, MaterialIcon::glyph(m_tile.icon));
    painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
    painter.setFont(captionFont());
    const QRect captionRect(iconRect.right() + 1 + tileGap, tilePaddingY, width(), lineHeight);
    painter.drawText(captionRect, Qt::AlignVCenter | Qt::AlignLeft, m_tile.caption);
    painter.setPen(color);
    painter.setFont(amountFont());
    const QRect amountRect(tilePaddingX, tilePaddingY + lineHeight + 2, width() - 2 * tilePaddingX,
                           height() - tilePaddingY * 2 - lineHeight - 2);
    painter.drawText(
        amountRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(amountFont()).elidedText(m_tile.amount, Qt::ElideRight, amountRect.width()));
}

DeliveryFinancialAmounts::DeliveryFinancialAmounts(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel)
    , m_unreadable(new QLabel(DeliveryCardText::unreadableAmounts.toString()))
    , m_tileArea(new QWidget) {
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
    new DeliveryFlowLayout(m_tileArea, 6);
    layout->addWidget(m_tileArea);
    m_text->hide();
    m_tileArea->hide();
    hide();
}

DeliveryFinancialAmounts::~DeliveryFinancialAmounts() = default;

void DeliveryFinancialAmounts::setContent(const DeliveryAmountsContent& content) {
    if (content == m_content && m_initialised)
        return;
    m_initialised = true;
    m_content = content;
    using Kind = DeliveryAmountsContent::Kind;
    m_text->setText(content.kind == Kind::remaining ? content.text : QString());
    m_text->setVisible(content.kind == Kind::remaining);
    m_unreadable->setVisible(content.kind == Kind::unreadable);

    // A block shown again for another order keeps the tiles it has: only their amounts change.
    while (m_tiles.size() > content.tiles.size())
        delete m_tiles.takeLast();
    for (qsizetype i = 0; i < content.tiles.size(); ++i) {
        if (i < m_tiles.size()) {
            static_cast<DeliveryAmountTileView*>(m_tiles.at(i))->setTile(content.tiles.at(i));
            continue;
        }
        auto* view = new DeliveryAmountTileView(content.tiles.at(i));
        m_tileArea->layout()->addWidget(view);
        m_tiles.append(view);
    }
    m_tileArea->setVisible(!m_tiles.isEmpty());
    setVisible(content.kind != Kind::nothing);
    updateGeometry();
}
