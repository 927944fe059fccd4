#pragma once

#include <QFrame>

class QVBoxLayout;

/** The theme's card: card fill, thin card outline, corner radius 18, no elevation.
 *  Content goes in `contentLayout()` (margins 16, spacing 8). */
class ThemeCard : public QFrame {
    Q_OBJECT

public:
    explicit ThemeCard(QWidget* parent = nullptr);
    ~ThemeCard() override;

    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};
