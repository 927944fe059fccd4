/*
 * Draws a courier's round avatar with a QPainter onto a widget that is not its own. It keeps only
 * the label's initial and an optional picture URL. The picture itself is asked from, and read back
 * from, the loader every time. setCourier reports whether anything drawn changed. The tile uses
 * that result to request the picture and repaint just the avatar area.
 */
#include "presentation/balance/delivery_courier_avatar.h"

#include "application/delivery_avatar_loader.h"
#include "domain/balance/delivery_balance.h"
#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

DeliveryCourierAvatar::DeliveryCourierAvatar(int radius, DeliveryAvatarLoader* loader)
    : m_radius(radius)
    , m_loader(loader)
    , m_initial(u"?"_s) {}

bool DeliveryCourierAvatar::setCourier(const QString& label, const std::optional<QString>& avatarUrl) {
    QString initial = deliveryAvatarInitial(label);
    std::optional<QString> url;
    // An empty URL counts as no URL, so it never reaches the loader.
    if (avatarUrl && !avatarUrl->isEmpty())
        url = *avatarUrl;
    // Returning false lets the caller skip both the repaint and a new picture request.
    if (initial == m_initial && url == m_url)
        return false;
    m_initial = std::move(initial);
    m_url = std::move(url);
    return true;
}

bool DeliveryCourierAvatar::showsPicture() const {
    // m_loader is a QPointer, so a destroyed loader reads as null and the initial stays.
    if (!m_loader || !m_url)
        return false;
    const std::optional<QImage> picture = m_loader->picture(*m_url);
    return picture && !picture->isNull();
}

void DeliveryCourierAvatar::requestPicture() const {
    if (m_loader && m_url)
        m_loader->request(*m_url);
}

void DeliveryCourierAvatar::paint(QPainter& painter, const QPoint& topLeft) const {
    const DeliveryTheme& theme = DeliveryTheme::current();
    // save and restore keep the translation, clip and font from leaking into the tile's own
    // painting that follows.
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    QPainterPath path;
    path.addEllipse(circle);
    painter.fillPath(path, theme.color(DeliveryColorRole::primaryContainer));
    const std::optional<QImage> picture = m_loader && m_url ? m_loader->picture(*m_url) : std::nullopt;
    if (picture && !picture->isNull()) {
        painter.setClipPath(path, Qt::IntersectClip);
        painter.drawImage(circle, *picture);
    } else {
        QFont font = theme.font(DeliveryTextStyle::titleMedium);
        // The initial is sized at 0.8 of the radius, but never below 6 px. A radius of 22 gives 17
        // px, and a radius of 5 gives 4, raised to 6.
        font.setPixelSize(std::max(6, int(0.8 * m_radius)));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(theme.color(DeliveryColorRole::onPrimaryContainer));
        painter.drawText(circle, Qt::AlignCenter, m_initial);
    }
    painter.restore();
}
