#pragma once

#include <QMargins>
#include <QWidget>

/** A translucent card: the surface colour at 75 % opacity, corner radius 18 and a 1-pixel border
 *  in the outline-variant colour at 60 %, with the outer spacing outside and the inner spacing
 *  inside. Its content is kept inside the rounded shape by the inner spacing. */
class DeliveryGlassCard : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryGlassCard(QWidget* content, QMargins outerSpacing = {},
                               QMargins innerSpacing = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);
    ~DeliveryGlassCard() override;

    QWidget* content() const { return m_content; }
    QMargins outerSpacing() const { return m_outer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
    QMargins m_outer;
};
