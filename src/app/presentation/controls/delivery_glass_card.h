#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QWidget>

/** A translucent card: what lies behind it blurred (Gaussian, sigma 2), the surface colour at 75 %
 *  opacity over it, corner radius 18 and a 1-pixel border in the outline-variant colour at 60 %,
 *  with the outer spacing outside and the inner spacing inside. Its content is kept inside the
 *  rounded shape by the inner spacing.
 *
 *  The blurred backdrop is captured when the card's place in its window, its size, the device
 *  pixel ratio or the theme changes, and reused by every other paint: widgets behind a card are
 *  expected to stay still while it is shown (call `refreshBackdrop` when they do not). */
class DeliveryGlassCard : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryGlassCard(QWidget* content, QMargins outerSpacing = {},
                               QMargins innerSpacing = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);
    ~DeliveryGlassCard() override;

    QWidget* content() const { return m_content; }
    QMargins outerSpacing() const { return m_outer; }

    // Forgets the captured backdrop; the next paint captures it again.
    void refreshBackdrop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Backdrop {
        QImage image;   // blurred, device pixels, covering `inWindow`
        QRect inWindow; // the card's shape, in window coordinates
        qreal dpr = 0;
        bool dark = false;
    };
    const QImage& backdropFor(const QRect& shape);

    QWidget* m_content;
    QMargins m_outer;
    Backdrop m_backdrop;
};
