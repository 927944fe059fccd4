#pragma once

#include <QAbstractButton>
#include <optional>

class DeliveryAvatarLoader;
class DeliveryCourierAvatar;
class QLabel;

/** One courier on a line: avatar, title, subtitle and, when it leads somewhere, a chevron; a tap emits
 *  clicked() only then. Used by the balance's groups, the dashboard and the roster; updated in place. */
class DeliveryCourierTile : public QAbstractButton {
    Q_OBJECT

public:
    DeliveryCourierTile(int avatarRadius, DeliveryAvatarLoader* loader, QWidget* parent = nullptr);
    ~DeliveryCourierTile() override;

    void setContent(const QString& key, const QString& title, const std::optional<QString>& avatarUrl,
                    const QString& subtitle, bool leads);
    QString key() const { return m_key; }
    bool leads() const { return m_leads; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    DeliveryCourierAvatar* avatar() const { return m_avatar; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    DeliveryCourierAvatar* m_avatar;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    QString m_key;
    bool m_leads = false;
};
