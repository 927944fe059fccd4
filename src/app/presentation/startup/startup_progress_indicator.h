#pragma once

#include <QWidget>

class QVariantAnimation;

// A turning arc in the theme's primary colour: the wait before the first screen. It animates only
// while shown.
class StartupProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StartupProgressIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_turn;
};
