/*
 * Tests the Navigator's page and dialog stack with real widgets and simulated input, then checks
 * the Gaussian blur against a numeric model. Each Navigator test builds a shown navigator through
 * Fixture, opens NumberDialog instances with show(), which returns a QCoro task, drives them by
 * clicks or keys, and then awaits the task with the blocking await helper. The tests read the
 * stack through topDialog, dialogs, pages and stackChanged, and check that focus and dismissal
 * follow the order in which dialogs were shown. The blur test compares a blurred black-to-white
 * edge with a discrete Gaussian sum and with the normal cumulative curve.
 */
#include "presentation/shell/navigator.h"
#include "presentation/theme/gaussian_blur.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A dialog that answers 7 from its button.
class NumberDialog : public DeliveryDialogOf<int> {
public:
    // The layout is parented to the dialog, so the label and button belong to it; the click calls
    // done(7), which the tests expect to end the navigator's wait with 7.
    NumberDialog() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(u"Combien ?"_s, this));
        button = new QPushButton(u"Sept"_s, this);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { done(7); });
    }
    QPushButton* button;
};

// The navigator is sized and shown before any test, so dialogs are laid out and can take focus and
// mouse events at real positions.
struct Fixture {
    Fixture() {
        navigator.resize(800, 600);
        navigator.show();
    }
    // The tests expect the navigator to place each shown dialog inside an overlay widget;
    // tap-outside tests click this parent rather than the dialog.
    QWidget* overlayOf(DeliveryDialog* dialog) const { return dialog->parentWidget(); }

    // The root page is a label handed to the navigator when it is built, which happens before the
    // constructor body resizes and shows it.
    Navigator navigator{new QLabel(u"Accueil"_s)};
};

// Runs the event loop until the task finishes and returns its result, so tests can read the answer
// synchronously; a nullopt result means the dialog closed without a value.
template <typename T> std::optional<T> await(QCoro::Task<std::optional<T>> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST(Navigator, AwaitsTheValueTheDialogClosesWith) {
    Fixture f;
    // The spy counts stack changes so the end of the test can check how many happened.
    QSignalSpy stack(&f.navigator, &Navigator::stackChanged);
    auto* dialog = new NumberDialog;
    QCoro::Task<std::optional<int>> task = f.navigator.show(dialog);
    ASSERT_EQ(f.navigator.topDialog(), dialog) << "shown at once";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isAncestorOf(f.navigator.focusWidget())) << "focus moves into the dialog";

    QTest::mouseClick(dialog->button, Qt::LeftButton);
    EXPECT_FALSE(task.isReady()) << "the answer arrives after the click, not inside it";
    EXPECT_TRUE(f.navigator.dialogs().isEmpty());
    EXPECT_EQ(await(std::move(task)), 7);
    // Two changes: one when show() puts the dialog on the stack and one when done(7) takes it off.
    EXPECT_EQ(stack.count(), 2);
}

TEST(Navigator, EscapeDismissesUnlessTheDialogRefuses) {
    Fixture f;
    auto* stubborn = new NumberDialog;
    // With Escape dismissal refused, the Escape key sent next leaves this dialog on top.
    stubborn->setEscapeDismissible(false);
    auto first = f.navigator.show(stubborn);
    QTest::keyClick(stubborn->button, Qt::Key_Escape);
    EXPECT_EQ(f.navigator.topDialog(), stubborn);

    auto* second = new NumberDialog;
    auto task = f.navigator.show(second);
    // Escape is sent to the focused button inside the top dialog; only that dialog closes, and its
    // wait ends with no value.
    QTest::keyClick(second->button, Qt::Key_Escape);
    EXPECT_EQ(await(std::move(task)), std::nullopt);
    EXPECT_EQ(f.navigator.topDialog(), stubborn) << "only the top dialog goes";
    EXPECT_TRUE(stubborn->isAncestorOf(f.navigator.focusWidget())) << "focus returns to the dialog below";
    // popToRoot also ends the wait on the remaining dialog, so the first task resolves to nullopt.
    f.navigator.popToRoot();
    EXPECT_EQ(await(std::move(first)), std::nullopt);
}

TEST(Navigator, TapOutsideDismissesWhereAllowed) {
    Fixture f;
    auto* dialog = new NumberDialog;
    auto task = f.navigator.show(dialog);
    QWidget* overlay = f.overlayOf(dialog);
    // The dialog's geometry is relative to its parent overlay, so this point is in overlay
    // coordinates, four pixels inside the dialog.
    const QPoint inside = dialog->geometry().topLeft() + QPoint(4, 4); // the dialog's own surface
    QTest::mouseClick(overlay, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.navigator.topDialog(), dialog) << "a tap on the dialog is not outside";
    dialog->setBarrierDismissible(false);
    // (5, 5) is near the overlay's corner, outside the dialog, so it counts as a tap on the
    // barrier; it is ignored while barrier dismissal is off.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.navigator.topDialog(), dialog);
    dialog->setBarrierDismissible(true);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

TEST(Navigator, PopToRootClosesDialogsAndPages) {
    Fixture f;
    QWidget* root = f.navigator.rootPage();
    // QPointer becomes null when the label is deleted, which lets the last check see that closed
    // pages were destroyed.
    QPointer<QWidget> first = new QLabel(u"Une"_s);
    QPointer<QWidget> second = new QLabel(u"Deux"_s);
    f.navigator.push(first);
    f.navigator.push(second);
    EXPECT_EQ(f.navigator.topPage(), second.data());
    EXPECT_TRUE(f.navigator.isTopRoute(second));
    auto* dialog = new NumberDialog;
    auto task = f.navigator.show(dialog);
    EXPECT_FALSE(f.navigator.isTopRoute(second)) << "a dialog is in front of the top page";
    // routeOf maps any descendant widget to the route that holds it, here the dialog around its
    // button.
    EXPECT_EQ(f.navigator.routeOf(dialog->button), dialog);

    f.navigator.popToRoot();
    EXPECT_EQ(f.navigator.pages(), QList<QWidget*>{root});
    EXPECT_TRUE(f.navigator.dialogs().isEmpty());
    // pop returns false when only the root page remains.
    EXPECT_FALSE(f.navigator.pop()) << "the root stays";
    EXPECT_EQ(await(std::move(task)), std::nullopt);
    EXPECT_TRUE(first.isNull() && second.isNull()) << "closed pages are deleted";
}

TEST(Navigator, WaitsEndAsDismissedWhenDialogOrNavigatorGoes) {
    // Created on the heap so the test can delete it while dialog waits are still pending.
    auto* navigator = new Navigator(new QWidget);
    navigator->resize(400, 300);
    navigator->show();
    auto* deleted = new NumberDialog;
    auto gone = navigator->show(deleted);
    auto orphan = navigator->show(new NumberDialog);
    // Deleting a shown dialog takes it off the stack, leaving only the second one, and its wait
    // resolves to nullopt.
    delete deleted;
    EXPECT_EQ(navigator->dialogs().size(), 1);
    // Destroying the navigator while a dialog is still open must also end that wait; both awaits
    // below run after the objects are gone.
    delete navigator;
    EXPECT_EQ(await(std::move(gone)), std::nullopt);
    EXPECT_EQ(await(std::move(orphan)), std::nullopt);
}

TEST(Navigator, FindsTheWindowsNavigators) {
    Fixture f;
    auto* page = new QWidget;
    // A second navigator nested in a page of the outer one, with leaf inside its root page.
    auto* inner = new Navigator(new QLabel(u"Intérieur"_s), page);
    auto* leaf = new QLabel(u"Feuille"_s, inner->rootPage());
    f.navigator.push(page);
    // of() gives the nearest enclosing navigator and rootOf() the outermost; a top-level navigator
    // has none above itself.
    EXPECT_EQ(Navigator::of(leaf), inner);
    EXPECT_EQ(Navigator::rootOf(leaf), &f.navigator);
    EXPECT_EQ(f.navigator.routeOf(leaf), page);
    EXPECT_EQ(Navigator::of(&f.navigator), nullptr);
}

// A vertical edge blurred with σ = 2 follows the Gaussian's cumulative curve.
TEST(GaussianBlur, SigmaTwoEdgeProfile) {
    // Eight rows, black for x below 20 and white from 20 on, so every row holds the same vertical
    // edge.
    QImage image(40, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 20 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QImage blurred = deliveryGaussianBlur(image, 2);
    ASSERT_EQ(blurred.size(), image.size());
    const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    // Checks columns 14 to 25, where the blurred values change fastest.
    for (int x = 14; x < 26; ++x) {
        // The pixel's value is the Gaussian-weighted share of white pixels (x ≥ 20) around it.
        double expected = 0;
        double total = 0;
        // Weights exp(-k²/8) are exp(-k²/(2σ²)) for σ = 2, summed over k from -6 to 6, three sigma
        // each side; the expected value is the share falling on white columns. For x = 20, k = 0…6
        // count: 3.004 of 5.008, about 0.60, so 153.
        for (int k = -6; k <= 6; ++k) {
            const double w = std::exp(-(k * k) / 8.0);
            total += w;
            if (x + k >= 20)
                expected += w;
        }
        expected = 255 * expected / total;
        // Row 4 sits in the middle of the eight rows, away from the top and bottom borders; 1.5
        // allows for rounding in the blur.
        EXPECT_NEAR(qRed(blurred.pixel(x, 4)), expected, 1.5) << "x=" << x;
        // The continuous model puts the edge at 19.5, between the last black and first white
        // column; for x = 20 it gives 255·Φ(0.25), about 153. The wider tolerance covers the
        // truncated discrete kernel.
        EXPECT_NEAR(expected, 255 * phi((x - 19.5) / 2), 6) << "x=" << x;
    }
}
