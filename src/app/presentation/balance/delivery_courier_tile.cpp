#include "presentation/balance/delivery_courier_tile.h"

#include "presentation/balance/delivery_courier_avatar.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryCourierTile::DeliveryCourierTile(int avatarRadius, DeliveryAvatarLoader* loader, QWidget* parent)
    : QAbstractButton(parent)
    , m_avatar(new DeliveryCourierAvatar(avatarRadius, loader))
    , m_title(deliveryTextLabel(u"courierTileTitle"_s, DeliveryTextStyle::titleSmall,
                                DeliveryColorRole::onSurface))
    , m_subtitle(deliveryTextLabel(u"courierTileSubtitle"_s, DeliveryTextStyle::bodySmall,
                                   DeliveryColorRole::onSurfaceVariant))
    , m_chevron(MaterialIcon::label(u"chevron_right"_s, 22, DeliveryColorRole::onSurfaceVariant)) {
    setObjectName(u"deliveryCourierTile"_s);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    for (QLabel* label : {m_title, m_subtitle}) {
        // One line each: a long roster lays out without measuring wrapped text for every tile.
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_chevron->hide();
}

DeliveryCourierTile::~DeliveryCourierTile() = default;

void DeliveryCourierTile::setContent(const QString& key, const QString& title,
                                     const std::optional<QString>& avatarUrl, const QString& subtitle,
                                     bool leads) {
    m_key = key;
    if (m_title->text() != title)
        m_title->setText(title);
    if (m_subtitle->text() != subtitle)
        m_subtitle->setText(subtitle);
    m_avatar->setCourier(title, avatarUrl);
    m_leads = leads;
    m_chevron->setVisible(leads);
    setEnabled(true);
    setCursor(leads ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(leads ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

QSize DeliveryCourierTile::sizeHint() const {
    return {240, layout()->sizeHint().height()};
}

QSize DeliveryCourierTile::minimumSizeHint() const {
    return {120, layout()->minimumSize().height()};
}

void DeliveryCourierTile::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor fill = theme.color(DeliveryColorRole::surfaceVariant);
    fill.setAlphaF(m_leads && (underMouse() || isDown()) ? 0.7 : 0.4);
    painter.fillPath(path, fill);
}
