#pragma once

#include "presentation/balance/delivery_courier_avatar.h"

#include <QAbstractButton>
#include <optional>

class DeliveryAvatarLoader;

/** One courier on a line: avatar, title, subtitle and, when it leads somewhere, a chevron; a tap emits
 *  clicked() only then. Used by the balance's groups, the dashboard and the roster; updated in place.
 *  Avatar, texts and chevron are painted: a roster or a balance may hold hundreds of tiles, one widget
 *  each. The picture is asked for when the tile is first shown. */
class DeliveryCourierTile : public QAbstractButton {
    Q_OBJECT

public:
    DeliveryCourierTile(int avatarRadius, DeliveryAvatarLoader* loader, QWidget* parent = nullptr);
    ~DeliveryCourierTile() override;

    void setContent(const QString& key, const QString& title, const std::optional<QString>& avatarUrl,
                    const QString& subtitle, bool leads);
    QString key() const { return m_key; }
    bool leads() const { return m_leads; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    const DeliveryCourierAvatar& avatar() const { return m_avatar; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void nextCheckState() override {}

private:
    QRect avatarRect() const;

    DeliveryCourierAvatar m_avatar;
    QString m_title;
    QString m_subtitle;
    QString m_key;
    bool m_leads = false;
};
