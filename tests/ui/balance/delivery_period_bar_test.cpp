// The period bar, its dialog and the range picker in a window: what is selected, what a choice emits,
// the custom range's cut, and that nothing is chosen while choosing is disabled or the dialog is closed.

#include "presentation/balance/delivery_date_range_picker.h"
#include "presentation/balance/delivery_period_bar.h"
#include "presentation/balance/delivery_period_dialog.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/shell/navigator.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for each qWaitFor, so a condition that stays false fails the test
// instead of hanging it.
constexpr int waitLimit = 5000;
// The fixed business day that every expected date counts from; shortcuts and the picker's bounds
// end on it.
const QDate wednesday(2024, 5, 15);

struct Fixture {
    // The page holding the bar goes to the Navigator, which hosts the dialogs the bar opens.
    // setState comes last, with no explicit period (shown as today) and choosing enabled.
    Fixture() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        bar = new DeliveryPeriodBar(page);
        layout->addWidget(bar);
        layout->addStretch();
        navigator = new Navigator(page);
        navigator->resize(1000, 760);
        navigator->show();
        bar->setState(wednesday, std::nullopt, true);
    }
    ~Fixture() {
        // Processing events after the delete lets pending events, such as deferred deletions, run
        // before the next test builds its window.
        delete navigator;
        QCoreApplication::processEvents();
    }
    DeliveryPeriodDialog* openDialog() {
        // Clicks the more button and returns the top dialog as a period dialog, or null when none
        // opened, as happens while choosing is disabled.
        QTest::mouseClick(bar->moreButton(), Qt::LeftButton);
        return qobject_cast<DeliveryPeriodDialog*>(navigator->topDialog());
    }
    QStringList checkedChips() const {
        QStringList out;
        for (DeliveryChip* chip : bar->chips())
            if (chip->isChecked())
                out.append(chip->text());
        return out;
    }

    Navigator* navigator;
    DeliveryPeriodBar* bar;
};

} // namespace

TEST(DeliveryPeriodBar, ChipsFollowTheSelectedPeriodAndEmitChoices) {
    Fixture f;
    QStringList texts;
    for (DeliveryChip* chip : f.bar->chips())
        texts.append(chip->text());
    EXPECT_EQ(texts,
              (QStringList{u"Aujourd’hui"_s, u"Hier"_s, u"Avant-hier"_s, u"Avant-avant-hier"_s, u"Tout"_s}));
    EXPECT_EQ(f.checkedChips(), QStringList{u"Aujourd’hui"_s});
    EXPECT_EQ(f.bar->caption()->text(), u"Aujourd’hui · 15/05/2024"_s);

    QSignalSpy chosen(f.bar, &DeliveryPeriodBar::periodChosen);
    QTest::mouseClick(f.bar->chips().at(4), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"all"_s);
    // The chip shows what the owner sets, not its own toggle.
    EXPECT_EQ(f.checkedChips(), QStringList{u"Aujourd’hui"_s});
    f.bar->setState(wednesday, DeliveryPeriod::everything(), true);
    EXPECT_EQ(f.checkedChips(), QStringList{u"Tout"_s});
    EXPECT_EQ(f.bar->caption()->text(), u"Tout · Toutes les commandes"_s);

    // While the workspace refreshes the controls are there but do nothing.
    f.bar->setState(wednesday, DeliveryPeriod::everything(), false);
    // While disabled, a click on Hier emits nothing and the more button opens no dialog, so the
    // spy keeps its single earlier choice.
    QTest::mouseClick(f.bar->chips().at(1), Qt::LeftButton);
    EXPECT_EQ(f.openDialog(), nullptr);
    EXPECT_EQ(chosen.size(), 1);
}

TEST(DeliveryPeriodBar, DialogOffersFifteenShortcutsAndCloses) {
    Fixture f;
    QSignalSpy chosen(f.bar, &DeliveryPeriodBar::periodChosen);
    DeliveryPeriodDialog* dialog = f.openDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog must fit within 440 by 560 inside the 1000 by 760 navigator.
    EXPECT_LE(dialog->width(), 440);
    EXPECT_LE(dialog->height(), 560);
    ASSERT_EQ(dialog->chips().size(), 15);
    EXPECT_EQ(dialog->chips().at(7)->text(), u"7 jours"_s);
    QTest::mouseClick(dialog->chips().at(7), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 1; }, waitLimit));
    // The seven-day shortcut ends on the business day: 2024-05-09 through 2024-05-15 is seven
    // days, both ends included.
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"2024-05-09/2024-05-15"_s);

    // Closing chooses nothing.
    dialog = f.openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The close button's dialog may go only after events run, so the test waits for it to leave
    // before checking that nothing was emitted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.navigator->topDialog() == nullptr; }, waitLimit));
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen.size(), 1);
}

TEST(DeliveryPeriodBar, CustomRangeIsPickedWithinBoundsAndCut) {
    Fixture f;
    QSignalSpy chosen(f.bar, &DeliveryPeriodBar::periodChosen);
    DeliveryPeriodDialog* dialog = f.openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->customButton(), Qt::LeftButton);
    auto* picker = qobject_cast<DeliveryDateRangePicker*>(f.navigator->topDialog());
    ASSERT_NE(picker, nullptr);
    // The 730-day bound reaches back from 2024-05-15 to 2022-05-16.
    EXPECT_EQ(picker->calendar()->minimumDate(), wednesday.addDays(-730));
    EXPECT_EQ(picker->calendar()->maximumDate(), wednesday);
    // Before any pick the confirm button is disabled.
    EXPECT_FALSE(picker->confirmButton()->isEnabled());

    picker->pick(wednesday.addDays(1)); // beyond the business day: ignored
    picker->pick(wednesday);
    picker->pick(wednesday.addDays(-399)); // earlier than the first pick: the ends swap
    EXPECT_EQ(picker->start(), wednesday.addDays(-399));
    EXPECT_EQ(picker->end(), wednesday);
    ASSERT_TRUE(picker->confirmButton()->isEnabled());
    // The picked span runs from 2023-04-12 to 2024-05-15, which is 400 days; confirming keeps only
    // its last 366, as the next check shows.
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 1; }, waitLimit));
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"2023-05-16/2024-05-15"_s); // 366 days, the last ones
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.navigator->topDialog() == nullptr; }, waitLimit));

    // A range picked after its dialog was closed chooses nothing.
    dialog = f.openDialog();
    QTest::mouseClick(dialog->customButton(), Qt::LeftButton);
    picker = qobject_cast<DeliveryDateRangePicker*>(f.navigator->topDialog());
    ASSERT_NE(picker, nullptr);
    // The dialog is dismissed while the picker stays open, so the confirm below must not reach the
    // bar.
    dialog->dismiss();
    picker->pick(wednesday.addDays(-2));
    picker->pick(wednesday);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // A fixed 50 ms wait gives any late emission time to arrive before the count is checked to
    // still be one.
    QTest::qWait(50);
    EXPECT_EQ(chosen.size(), 1);
}
