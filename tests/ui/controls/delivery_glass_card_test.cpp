#include "presentation/controls/delivery_glass_card.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QWidget* block(QWidget* parent, const QRect& geometry, const QColor& color) {
    auto* w = new QWidget(parent);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, color);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    w->setGeometry(geometry);
    return w;
}

// A red block and a blue block side by side; the card is stacked above them and a green block
// above the card. Pixels are read from the window as it is drawn.
struct Scene {
    explicit Scene(bool covered = true) {
        window.resize(400, 200);
        red = block(&window, QRect(0, 0, 200, 200), Qt::red);
        block(&window, QRect(200, 0, 200, 200), Qt::blue);
        card = new DeliveryGlassCard(nullptr, {}, {}, &window);
        card->setGeometry(100, 50, 200, 100);
        if (covered)
            block(&window, QRect(290, 140, 110, 60), Qt::green);
        window.show();
    }
    QColor at(int x, int y) { return window.grab().toImage().pixelColor(x, y); }

    QWidget window;
    QWidget* red = nullptr;
    DeliveryGlassCard* card = nullptr;
};

} // namespace

TEST(DeliveryGlassCard, ShowsWhatLiesBehindItBlurred) {
    Scene scene;
    const QColor left = scene.at(130, 100);
    const QColor right = scene.at(270, 100);
    EXPECT_GT(left.red() - left.blue(), 40) << qPrintable(left.name());
    EXPECT_GT(right.blue() - right.red(), 40) << qPrintable(right.name());

    // Across the seam the two colours blend; away from it they do not.
    const QColor seam = scene.at(200, 100);
    EXPECT_LT(std::abs(seam.red() - seam.blue()), std::abs(left.red() - left.blue()) / 2)
        << qPrintable(seam.name());
    EXPECT_EQ(scene.at(192, 100), left) << "beyond three sigmas the seam is out of reach";

    // The green block lies above the card, not behind it: next to it the card looks the same as
    // without it.
    Scene uncovered(false);
    EXPECT_EQ(scene.at(288, 138), uncovered.at(288, 138));
}

TEST(DeliveryGlassCard, CapturesAgainWhenMovedOrAsked) {
    Scene scene;
    const QColor before = scene.at(130, 100);

    // What changes behind a still card is kept until asked for...
    QPalette palette = scene.red->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    scene.red->setPalette(palette);
    EXPECT_EQ(scene.at(130, 100), before);
    scene.card->refreshBackdrop();
    const QColor refreshed = scene.at(130, 100);
    EXPECT_GT(refreshed.green() - refreshed.blue(), 40) << qPrintable(refreshed.name());

    // ...while a move shows its new place at once.
    scene.card->move(200, 50);
    const QColor moved = scene.at(230, 100);
    EXPECT_GT(moved.blue() - moved.red(), 40) << qPrintable(moved.name());
}
