#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryAvatarLoader;

/** A courier's picture: a circle of the given radius in the primary container colour with the label's
 *  initial, covered by the picture of the avatar URL once the loader has it. A refused or broken
 *  picture leaves the initial. Updated in place with setCourier. */
class DeliveryCourierAvatar : public QWidget {
    Q_OBJECT

public:
    DeliveryCourierAvatar(int radius, DeliveryAvatarLoader* loader = nullptr, QWidget* parent = nullptr);
    ~DeliveryCourierAvatar() override;

    void setCourier(const QString& label, const std::optional<QString>& avatarUrl);
    QString initial() const { return m_initial; }
    // Whether the picture covers the initial.
    bool showsPicture() const;

    QSize sizeHint() const override { return {2 * m_radius, 2 * m_radius}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void requestPicture();

    int m_radius;
    QPointer<DeliveryAvatarLoader> m_loader;
    QString m_initial;
    std::optional<QString> m_url;
};
