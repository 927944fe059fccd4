#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <optional>

class DeliveryAvatarLoader;
class QPainter;
class QPoint;

/** A courier's picture as a tile draws it (no widget of its own: a roster or a balance may show hundreds):
 *  a circle of the given radius in the primary container colour with the label's initial, covered by the
 *  picture of the avatar URL once the loader has it. A refused or broken picture leaves the initial. */
class DeliveryCourierAvatar {
public:
    DeliveryCourierAvatar(int radius, DeliveryAvatarLoader* loader = nullptr);

    // True when what is drawn changed.
    bool setCourier(const QString& label, const std::optional<QString>& avatarUrl);
    QString initial() const { return m_initial; }
    const std::optional<QString>& url() const { return m_url; }
    // Whether the picture covers the initial.
    bool showsPicture() const;
    QSize size() const { return {2 * m_radius, 2 * m_radius}; }

    // Starts the fetch of the picture (the loader keeps it), when there is one to fetch.
    void requestPicture() const;
    void paint(QPainter& painter, const QPoint& topLeft) const;

private:
    int m_radius;
    QPointer<DeliveryAvatarLoader> m_loader;
    QString m_initial;
    std::optional<QString> m_url;
};
