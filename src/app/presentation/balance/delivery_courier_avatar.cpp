#include "presentation/balance/delivery_courier_avatar.h"

#include "application/delivery_avatar_loader.h"
#include "domain/balance/delivery_balance.h"
#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

DeliveryCourierAvatar::DeliveryCourierAvatar(int radius, DeliveryAvatarLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_loader(loader)
    , m_initial(u"?"_s) {
    setObjectName(u"deliveryCourierAvatar"_s);
    setFixedSize(2 * radius, 2 * radius);
    if (m_loader) {
        connect(m_loader, &DeliveryAvatarLoader::loaded, this, [this](const QString& url) {
            if (m_url && *m_url == url)
                update();
        });
    }
}

DeliveryCourierAvatar::~DeliveryCourierAvatar() = default;

void DeliveryCourierAvatar::setCourier(const QString& label, const std::optional<QString>& avatarUrl) {
    const QString initial = deliveryAvatarInitial(label);
    std::optional<QString> url = avatarUrl && !avatarUrl->isEmpty() ? avatarUrl : std::nullopt;
    if (initial == m_initial && url == m_url)
        return;
    m_initial = initial;
    m_url = std::move(url);
    setAccessibleName(label);
    if (isVisible())
        requestPicture();
    update();
}

bool DeliveryCourierAvatar::showsPicture() const {
    if (!m_loader || !m_url)
        return false;
    const std::optional<QImage> picture = m_loader->picture(*m_url);
    return picture && !picture->isNull();
}

void DeliveryCourierAvatar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fetched when first on screen: a long roster does not load the pictures of hidden tabs.
    requestPicture();
}

void DeliveryCourierAvatar::requestPicture() {
    if (m_loader && m_url)
        m_loader->request(*m_url);
}

void DeliveryCourierAvatar::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    QPainterPath path;
    path.addEllipse(circle);
    painter.fillPath(path, theme.color(DeliveryColorRole::primaryContainer));
    if (m_loader && m_url) {
        const std::optional<QImage> picture = m_loader->picture(*m_url);
        if (picture && !picture->isNull()) {
            painter.setClipPath(path);
            painter.drawImage(circle, *picture);
            return;
        }
    }
    QFont font = theme.font(DeliveryTextStyle::titleMedium);
    font.setPixelSize(std::max(6, int(0.8 * m_radius)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(theme.color(DeliveryColorRole::onPrimaryContainer));
    painter.drawText(circle, Qt::AlignCenter, m_initial);
}
