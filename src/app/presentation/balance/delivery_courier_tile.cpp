/*
 * A clickable row that paints an avatar, a title, a subtitle and, when leads is set, a chevron,
 * all without child widgets. setContent changes these in place and repaints only what changed. The
 * picture is requested when the tile is shown, or when the URL changes on a visible tile. The
 * loader's loaded signal repaints just the avatar area. The row height depends on fonts and avatar
 * size only, which lets the tile column treat every row as the same height.
 */
#include "presentation/balance/delivery_courier_tile.h"

#include "application/delivery_avatar_loader.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
constexpr int leftMargin = 10;
constexpr int rightMargin = 8;
constexpr int verticalMargin = 8;
constexpr int gap = 12;
constexpr int chevronSize = 22;
} // namespace

// The loader may be null. The avatar then always draws the initial.
DeliveryCourierTile::DeliveryCourierTile(int avatarRadius, DeliveryAvatarLoader* loader, QWidget* parent)
    : QAbstractButton(parent)
    , m_avatar(avatarRadius, loader) {
    setObjectName(u"deliveryCourierTile"_s);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (loader) {
        connect(loader, &DeliveryAvatarLoader::loaded, this, [this](const QString& url) {
            // The loader announces every URL it loads, so only the tile showing that URL repaints
            // its avatar area.
            if (m_avatar.url() == url)
                update(avatarRect());
        });
    }
}

DeliveryCourierTile::~DeliveryCourierTile() = default;

void DeliveryCourierTile::setContent(const QString& key, const QString& title,
                                     const std::optional<QString>& avatarUrl, const QString& subtitle,
                                     bool leads) {
    // The key is stored even when nothing drawn changes, so a reused tile emits the key of its new
    // group.
    m_key = key;
    if (m_title != title || m_subtitle != subtitle || m_leads != leads) {
        m_title = title;
        m_subtitle = subtitle;
        m_leads = leads;
        update();
    }
    if (m_avatar.setCourier(title, avatarUrl)) {
        // A hidden tile waits for showEvent, so tiles never placed on screen fetch nothing.
        if (isVisible())
            m_avatar.requestPicture();
        update(avatarRect());
    }
    setEnabled(true);
    setCursor(leads ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(leads ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

QSize DeliveryCourierTile::sizeHint() const {
    const DeliveryTheme& theme = DeliveryTheme::current();
    // With a 22 radius, the avatar is 44 px. Any text block under 44 px then gives a height of 44
    // + 2 × 8 = 60.
    const int texts = QFontMetrics(theme.font(DeliveryTextStyle::titleSmall)).height() + 2 +
                      QFontMetrics(theme.font(DeliveryTextStyle::bodySmall)).height();
    return {240, std::max({texts, m_avatar.size().height(), chevronSize}) + 2 * verticalMargin};
}

QSize DeliveryCourierTile::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

QRect DeliveryCourierTile::avatarRect() const {
    const QSize avatar = m_avatar.size();
    // The avatar sits at the left margin, centred vertically.
    return {QPoint(leftMargin, (height() - avatar.height()) / 2), avatar};
}

void DeliveryCourierTile::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // Fetched when first on screen: a long roster does not load the pictures of hidden tabs.
    m_avatar.requestPicture();
}

void DeliveryCourierTile::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased border inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor fill = theme.color(DeliveryColorRole::surfaceVariant);
    // Hover and press darken the fill only on tiles that lead somewhere.
    fill.setAlphaF(m_leads && (underMouse() || isDown()) ? 0.7 : 0.4);
    painter.fillPath(path, fill);
    m_avatar.paint(painter, avatarRect().topLeft());

    // One line each, elided: the texts are backend data drawn as plain text.
    const int left = leftMargin + m_avatar.size().width() + gap;
    // On a tile that leads, the text stops before the chevron and its gap.
    const int right = width() - rightMargin - (m_leads ? chevronSize + gap : 0);
    // This is clamped at 0 so that a very narrow tile draws nothing instead of using a negative
    // width.
    const int textWidth = std::max(0, right - left);
    const QFont titleFont = theme.font(DeliveryTextStyle::titleSmall);
    const QFont subtitleFont = theme.font(DeliveryTextStyle::bodySmall);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    // The title, a 2 px gap and the subtitle are centred together as one block.
    const int top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(theme.color(DeliveryColorRole::onSurface));
    painter.drawText(QRect(left, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
    painter.drawText(QRect(left, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
    if (m_leads) {
        // The chevron keeps the subtitle's onSurfaceVariant pen and fills the last 22 px before
        // the right margin.
        painter.setFont(MaterialIcon::font(chevronSize));
        painter.drawText(QRect(width() - rightMargin - chevronSize, 0, chevronSize, height()),
                         Qt::AlignCenter, MaterialIcon::glyph(u"chevron_right"));
    }
}
