/*
 * Exercises the order filter bar's controls: assignment chips with counts, the workflow state
 * filter and the dialog it opens, and the list or cards layout choice. A fixture places the three
 * controls on one page inside a navigator window of a chosen width, since the workflow filter's
 * form and its dialog's line height follow that width. The dialog is reached through whichever
 * workflow button is showing and is read back as the navigator's top dialog. Throughout, a tap
 * only emits a signal; the checked state changes only when the owner sets it again.
 */
#include "domain/orders/delivery_status_presentation.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/material_icon.h"
#include "presentation/orders/delivery_assignment_filters.h"
#include "presentation/orders/delivery_choices_dialog.h"
#include "presentation/orders/delivery_layout_choice.h"
#include "presentation/orders/delivery_workflow_filter.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Assignment = DeliveryAssignmentFilter;
using State = DeliverySupervisionState;

constexpr int waitLimit = 10000; // generous: only a hang should reach it

// A window whose root page holds the three filter controls.
struct Fixture {
    // The default width of 1280 gives the wide, labelled workflow filter; narrow cases pass 560.
    explicit Fixture(int width = 1280) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        assignments = new DeliveryAssignmentFilters(page);
        workflow = new DeliveryWorkflowFilter(page);
        layoutChoice = new DeliveryLayoutChoice(page);
        layout->addWidget(assignments);
        layout->addWidget(workflow);
        layout->addWidget(layoutChoice);
        layout->addStretch();
        navigator = new Navigator(page);
        navigator->resize(width, 800);
        navigator->show();
    }
    ~Fixture() {
        delete navigator;
        QCoreApplication::processEvents(); // ends the waits of dialogs left open
    }

    // The new width may arrive later than the call, so this waits, bounded by waitLimit, until the
    // navigator reports it.
    void resizeWindow(int width) {
        navigator->resize(width, 800);
        EXPECT_TRUE(QTest::qWaitFor([&] { return navigator->width() == width; }, waitLimit));
    }
    // Clicks whichever workflow button the current form shows, since the other is hidden; gives
    // null if the top dialog is not a choices dialog.
    DeliveryChoicesDialog* openChoices() {
        QAbstractButton* button = workflow->isWide() ? static_cast<QAbstractButton*>(workflow->wideButton())
                                                     : workflow->iconButton();
        QTest::mouseClick(button, Qt::LeftButton);
        return qobject_cast<DeliveryChoicesDialog*>(navigator->topDialog());
    }
    // The first dialog line whose text equals the label, or null when none does.
    static QAbstractButton* line(DeliveryChoicesDialog* dialog, const QString& label) {
        for (QAbstractButton* l : dialog->lines())
            if (l->text() == label)
                return l;
        return nullptr;
    }

    Navigator* navigator;
    DeliveryAssignmentFilters* assignments;
    DeliveryWorkflowFilter* workflow;
    DeliveryLayoutChoice* layoutChoice;
};

// Goes through the filters in their fixed order, skipping chips not made for the scope and chips
// hidden inside the filters, whether the window is shown or not.
QStringList visibleChipTexts(const DeliveryAssignmentFilters* filters) {
    QStringList texts;
    for (const Assignment value : deliveryAssignmentFilters)
        if (DeliveryChip* chip = filters->chip(value); chip && chip->isVisibleTo(filters))
            texts.append(chip->text());
    return texts;
}

// Renders at 18 × 18 so that icons can be compared pixel by pixel.
QImage iconImage(const QIcon& icon) {
    return icon.pixmap(QSize(18, 18)).toImage();
}

} // namespace

// The counts fill ready, all, mine, assigned and unassigned in that order: 2, 9, 1, 5 and 4 in the
// expected texts. Hiding the personal scope removes the ready and mine chips entirely, not just
// from view.
TEST(DeliveryAssignmentFilters, ChipsByScopeWithCountsAndSelection) {
    Fixture f;
    const DeliveryAssignmentCounts counts{2, 9, 1, 5, 4};
    struct Case {
        bool hidePersonal;
        Assignment selected;
        QStringList texts;
    };
    const Case cases[] = {
        {false,
         Assignment::mine,
         {u"À prendre · 2"_s, u"Toutes · 9"_s, u"Affectées à moi · 1"_s, u"Affectées · 5"_s,
          u"Non affectées · 4"_s}},
        {true, Assignment::unassigned, {u"Toutes · 9"_s, u"Affectées · 5"_s, u"Non affectées · 4"_s}},
    };
    for (const Case& c : cases) {
        f.assignments->setState(c.selected, counts, c.hidePersonal);
        EXPECT_EQ(visibleChipTexts(f.assignments), c.texts);
        EXPECT_EQ(f.assignments->chip(Assignment::ready) == nullptr, c.hidePersonal);
        EXPECT_EQ(f.assignments->chip(Assignment::mine) == nullptr, c.hidePersonal);
        for (const Assignment value : deliveryAssignmentChipValues(c.hidePersonal)) {
            DeliveryChip* chip = f.assignments->chip(value);
            ASSERT_NE(chip, nullptr);
            const std::string name = deliveryAssignmentFilterName(value).toStdString();
            EXPECT_EQ(chip->objectName(), u"assignment-"_s + deliveryAssignmentFilterName(value));
            EXPECT_EQ(chip->iconName(), deliveryAssignmentChipIcon(value)) << name;
            EXPECT_EQ(chip->isChecked(), value == c.selected) << name;
            // Selected or not, the chip shows its own icon, never the check mark of choice chips.
            EXPECT_EQ(iconImage(chip->icon()),
                      iconImage(MaterialIcon::icon(chip->iconName(), DeliveryColorRole::primary)))
                << name;
            EXPECT_NE(iconImage(chip->icon()),
                      iconImage(MaterialIcon::icon(u"check"_s, DeliveryColorRole::onSurface)))
                << name;
        }
    }
}

// Three taps, two on the already selected chip, give three emissions, while the checked chip stays
// where setState put it.
TEST(DeliveryAssignmentFilters, EveryTapEmitsAndTheOwnerKeepsTheSelection) {
    Fixture f;
    f.assignments->setState(Assignment::assigned, {0, 3, 0, 2, 1}, false);
    QSignalSpy chosen(f.assignments, &DeliveryAssignmentFilters::filterChosen);

    QTest::mouseClick(f.assignments->chip(Assignment::assigned), Qt::LeftButton);
    QTest::mouseClick(f.assignments->chip(Assignment::assigned), Qt::LeftButton);
    QTest::mouseClick(f.assignments->chip(Assignment::ready), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[0][0].value<Assignment>(), Assignment::assigned) << "the selected chip still reports";
    EXPECT_EQ(chosen[1][0].value<Assignment>(), Assignment::assigned);
    EXPECT_EQ(chosen[2][0].value<Assignment>(), Assignment::ready);
    EXPECT_TRUE(f.assignments->chip(Assignment::assigned)->isChecked()) << "a tap never toggles a chip";
    EXPECT_FALSE(f.assignments->chip(Assignment::ready)->isChecked()) << "until the owner sets the state";
}

// A refresh in the same scope reuses every chip, changing only texts and checks; switching to the
// staff scope during a tap builds new chips, and the tapped one is deleted later rather than at
// once.
TEST(DeliveryAssignmentFilters, RefreshesUpdateChipsInPlace) {
    Fixture f;
    f.assignments->setState(Assignment::all, {1, 2, 1, 1, 1}, false);
    QList<DeliveryChip*> before;
    for (const Assignment value : deliveryAssignmentFilters)
        before.append(f.assignments->chip(value));

    f.assignments->setState(Assignment::unassigned, {0, 7, 0, 3, 4}, false);
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(f.assignments->chip(deliveryAssignmentFilters[i]), before[i]) << "same widget";
    EXPECT_EQ(f.assignments->chip(Assignment::all)->text(), u"Toutes · 7"_s);
    EXPECT_EQ(f.assignments->chip(Assignment::unassigned)->text(), u"Non affectées · 4"_s);
    EXPECT_TRUE(f.assignments->chip(Assignment::unassigned)->isChecked());
    EXPECT_FALSE(f.assignments->chip(Assignment::all)->isChecked());

    // A tap whose answer switches to a staff scope replaces the chips under the tapped one.
    QPointer<DeliveryChip> tapped = f.assignments->chip(Assignment::all);
    // Calls setState from inside the chip's own click, as an owner answering the signal would.
    QObject::connect(f.assignments, &DeliveryAssignmentFilters::filterChosen, f.assignments,
                     [&](Assignment value) {
                         f.assignments->setState(value, {0, 7, 0, 3, 4}, true);
                     });
    QTest::mouseClick(tapped, Qt::LeftButton);
    EXPECT_NE(f.assignments->chip(Assignment::all), tapped.data());
    EXPECT_TRUE(f.assignments->chip(Assignment::all)->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tapped.isNull(); }, waitLimit)) << "the old chips go away";
}

// At 1280 and 600 pixels the filter is wide and at 560 narrow; a returned state is shown as
// cancelled on both buttons, with the status description in the tooltip, while the all state has
// none.
TEST(DeliveryWorkflowFilter, FormFollowsTheWindowWidth) {
    Fixture f;
    f.workflow->setState(State::returned);
    const QString cancelledTip = u"Livraison : Annulé. "_s + deliveryStatusDescription(u"cancelled");
    EXPECT_EQ(f.workflow->shownState(), State::cancelled);
    EXPECT_TRUE(f.workflow->isWide());
    EXPECT_TRUE(f.workflow->wideButton()->isVisible());
    EXPECT_FALSE(f.workflow->iconButton()->isVisible());
    EXPECT_EQ(f.workflow->wideButton()->text(), u"Annulé"_s) << "returned is shown as cancelled";
    EXPECT_EQ(f.workflow->wideButton()->variant(), DeliveryButton::Variant::outlined);
    EXPECT_EQ(f.workflow->wideButton()->toolTip(), cancelledTip);

    f.resizeWindow(560);
    EXPECT_FALSE(f.workflow->isWide());
    EXPECT_FALSE(f.workflow->wideButton()->isVisible());
    EXPECT_TRUE(f.workflow->iconButton()->isVisible());
    EXPECT_EQ(f.workflow->iconButton()->toolTip(), cancelledTip);

    f.resizeWindow(600);
    EXPECT_TRUE(f.workflow->isWide()) << "600 px is wide";

    f.workflow->setState(State::all);
    EXPECT_EQ(f.workflow->wideButton()->text(), u"Tous les états"_s);
    EXPECT_TRUE(f.workflow->wideButton()->toolTip().isEmpty());

    DeliveryWorkflowFilter alone;
    EXPECT_TRUE(alone.isWide()) << "no window: the labelled form";
}

// The two themes must draw the delivered icon differently, otherwise a missing recolour could not
// be seen.
TEST(DeliveryWorkflowFilter, IconTakesTheStatusColourOfTheThemeInEffect) {
    Fixture f;
    f.workflow->setState(State::delivered);
    const auto expected = [](DeliveryBrightness brightness) {
        const QColor color = QColor::fromRgba(deliveryStatusColor(brightness, u"delivered"));
        return iconImage(MaterialIcon::icon(deliveryStatusIcon(u"delivered").name, color));
    };
    const DeliveryBrightness start = DeliveryTheme::current().brightness();
    const DeliveryBrightness other =
        start == DeliveryBrightness::dark ? DeliveryBrightness::light : DeliveryBrightness::dark;
    ASSERT_NE(expected(start), expected(other)) << "the two themes draw the icon differently";
    EXPECT_EQ(iconImage(f.workflow->wideButton()->icon()), expected(start));

    // What a theme switch sends every widget (the application delivers it only once its loop runs).
    for (const QEvent::Type type : {QEvent::PaletteChange, QEvent::StyleChange}) {
        DeliveryTheme::setApplied(type == QEvent::PaletteChange ? other : start);
        QEvent change(type);
        QCoreApplication::sendEvent(f.workflow, &change);
        const DeliveryBrightness now = DeliveryTheme::current().brightness();
        EXPECT_EQ(iconImage(f.workflow->wideButton()->icon()), expected(now)) << "recoloured on " << type;
        EXPECT_EQ(iconImage(f.workflow->iconButton()->icon()), expected(now)) << type;
    }
}

// The seven lines follow deliveryWorkflowChoices in order, each with its description as tooltip
// and 40-pixel height at this width; only cancelled is checked, visibly and for accessibility,
// because returned shows as cancelled.
TEST(DeliveryChoicesDialog, ListsSevenChoicesAndEndsWithTheTappedOne) {
    Fixture f;
    f.workflow->setState(State::returned);
    QSignalSpy chosen(f.workflow, &DeliveryWorkflowFilter::stateChosen);
    DeliveryChoicesDialog* dialog = f.openChoices();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"deliveryChoicesTitle"_s)->text(), u"État de livraison"_s);
    EXPECT_EQ(dialog->closeButton()->toolTip(), u"Fermer"_s);
    EXPECT_LE(dialog->width(), 400);
    EXPECT_LE(dialog->height(), 460);

    const QList<DeliveryWorkflowChoice> choices = deliveryWorkflowChoices();
    const QList<QAbstractButton*> lines = dialog->lines();
    ASSERT_EQ(lines.size(), 7);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::string label = choices[i].label.toStdString();
        EXPECT_EQ(lines[i]->text(), choices[i].label);
        EXPECT_EQ(lines[i]->toolTip(), choices[i].description) << label;
        EXPECT_EQ(lines[i]->height(), 40) << label << ": dense lines in wide windows";
        const bool current = choices[i].value == State::cancelled; // returned is shown as cancelled
        EXPECT_EQ(lines[i]->isChecked(), current) << label;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(lines[i]);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(bool(accessible->state().checked), current) << label;
    }
    EXPECT_EQ(lines[0]->toolTip(), u"Toutes les livraisons accessibles de la boutique."_s);

    // Picking closes the dialog and emits delivered, but the filter keeps returned until the owner
    // sets it.
    QTest::mouseClick(Fixture::line(dialog, u"Livré"_s), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 1; }, waitLimit));
    EXPECT_EQ(chosen[0][0].value<State>(), State::delivered);
    EXPECT_EQ(f.workflow->state(), State::returned) << "the owner sets the new state";
    EXPECT_FALSE(f.workflow->isOpen());

    // The current line may be picked again; the close button picks nothing.
    dialog = f.openChoices();
    QTest::mouseClick(Fixture::line(dialog, u"Annulé"_s), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 2; }, waitLimit));
    EXPECT_EQ(chosen[1][0].value<State>(), State::cancelled);
    dialog = f.openChoices();
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.workflow->isOpen(); }, waitLimit));
    EXPECT_EQ(chosen.size(), 2);
}

// At 560 pixels the icon button opens the dialog, whose lines are 48 pixels high; the untouched
// filter is in the all state, so the first line is current.
TEST(DeliveryChoicesDialog, NarrowWindowsGetTallerLinesAndTheIconButtonOpensIt) {
    Fixture f(560);
    DeliveryChoicesDialog* dialog = f.openChoices();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lines().constFirst()->height(), 48);
    EXPECT_TRUE(dialog->lines().constFirst()->isChecked()) << "\"Tous les états\" is current";
}

// A pick made while the filter is hidden closes the dialog without emitting; with the filter
// deleted, the dialog still closes.
TEST(DeliveryChoicesDialog, APickForAFilterNoLongerShownIsDropped) {
    Fixture f;
    QSignalSpy chosen(f.workflow, &DeliveryWorkflowFilter::stateChosen);
    DeliveryChoicesDialog* dialog = f.openChoices();
    f.workflow->hide();
    QTest::mouseClick(Fixture::line(dialog, u"Livré"_s), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.workflow->isOpen(); }, waitLimit));
    EXPECT_EQ(chosen.size(), 0) << "hidden";

    f.workflow->show();
    dialog = f.openChoices();
    delete f.workflow;
    QTest::mouseClick(Fixture::line(dialog, u"Livré"_s), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.navigator->topDialog() == nullptr; }, waitLimit)) << "deleted";

    // Without a navigator there is nothing to show and nothing picked.
    QWidget outsider;
    EXPECT_EQ(QCoro::waitFor(showDeliveryChoices(&outsider, deliveryWorkflowChoices(), State::all)),
              std::nullopt);
}

// setCompact only checks one button and never emits; presses emit the chosen value, and pressing
// the checked button keeps it checked rather than toggling it off.
TEST(DeliveryLayoutChoice, ButtonsFollowTheValueAndReportPresses) {
    Fixture f;
    DeliveryLayoutChoice* choice = f.layoutChoice;
    EXPECT_NE(choice->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(choice->findChild<QLabel*>()->text(), u"Affichage des commandes"_s);
    EXPECT_EQ(choice->listButton()->toolTip(), u"Liste compacte"_s);
    EXPECT_EQ(choice->cardsButton()->toolTip(), u"Cartes détaillées"_s);
    QSignalSpy chosen(choice, &DeliveryLayoutChoice::compactChosen);

    choice->setCompact(true);
    EXPECT_TRUE(choice->listButton()->isChecked());
    EXPECT_FALSE(choice->cardsButton()->isChecked());
    EXPECT_EQ(chosen.size(), 0) << "setting the value is silent";

    QTest::mouseClick(choice->listButton(), Qt::LeftButton);
    EXPECT_TRUE(choice->listButton()->isChecked()) << "pressing the checked button keeps it checked";
    QTest::mouseClick(choice->cardsButton(), Qt::LeftButton);
    EXPECT_TRUE(choice->cardsButton()->isChecked());
    EXPECT_FALSE(choice->listButton()->isChecked());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].toBool(), true);
    EXPECT_EQ(chosen[1][0].toBool(), false);
}
