#pragma once

#include <QList>
#include <QWidget>

class QLabel;

/** The frame of the login screen: a full-window backdrop with a soft radial gradient and, in its
 *  centre, a scrollable translucent card at most 440 wide holding the logo tile, the title, the
 *  muted subtitle and the given content, top to bottom. */
class DeliveryLoginShell : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumCardWidth = 440;
    static constexpr int logoTileSize = 76;
    static constexpr int logoTileRadius = 20;

    DeliveryLoginShell(const QString& title, const QString& subtitle, const QList<QWidget*>& content,
                       QWidget* parent = nullptr);
    ~DeliveryLoginShell() override;

    QString title() const;
    void setTitle(const QString& title);
    QString subtitle() const;
    // The translucent card (for tests and screenshots).
    QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class LogoTile;

    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_card;
};
