/*
 * Exercises the glass drop-down field and its choice panel inside a Navigator, plus the helper
 * that shows a dialog from an owner's page. The fixture builds one page holding a searchable
 * courier drop-down. Each pick is only recorded through the change callback, never applied.
 * Opening clicks the field and reads the panel back as the navigator's top dialog. Results of a
 * panel arrive after the click returns, so tests call settle before reading picks or the open
 * state. Rows are found by a shared object name and their exact text, and their visibility is
 * judged relative to the panel.
 */
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_choice_panel.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/controls/show_owner_settings_dialog.h"
#include "presentation/shell/navigation_error.h"
#include "presentation/shell/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A window whose root page holds one drop-down of couriers; picks are recorded, not applied.
struct Fixture {
    Fixture() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        field = new GlassDropdownField(page);
        field->setDecoration({.label = u"Livreur"_s});
        // The five entries cover the cases the tests need: a null value shown as Personne, a
        // search label whose case differs from its text (c2), a disabled entry whose shown text
        // has a suffix its search label lacks (c3), and an entry with no search label at all (c4).
        field->setEntries({
            {.value = QVariant(), .text = u"Personne"_s, .searchLabel = u"personne"_s},
            {.value = u"c1"_s, .text = u"Marie Curie"_s, .searchLabel = u"Marie Curie"_s},
            {.value = u"c2"_s, .text = u"Mamadou Diallo"_s, .searchLabel = u"MAMADOU Diallo"_s},
            {.value = u"c3"_s,
             .text = u"Jean Valjean (absent)"_s,
             .searchLabel = u"Jean Valjean"_s,
             .enabled = false},
            {.value = u"c4"_s, .text = u"Sans nom"_s},
        });
        // Selecting c1 makes Marie Curie the displayed text and the checked row in the panel.
        field->setValue(u"c1"_s);
        field->setSearchable(true);
        // The callback only appends to picks, so the field's value is not changed by it; later
        // tests check that value stays c1.
        field->setChangeCallback([this](const QVariant& value) { picks.append(value); });
        layout->addWidget(field);
        layout->addStretch();
        // The 900-pixel width is the wide case, with 40-pixel rows; NarrowWindowsGetTallerLines
        // shrinks it to 500.
        navigator = new Navigator(page);
        navigator->resize(900, 700);
        navigator->show();
    }
    // The navigator is deleted by hand because the fixture created it on the heap.
    ~Fixture() {
        delete navigator;
        QCoreApplication::processEvents(); // ends the waits of panels left open
    }

    // Returns null if the click opened nothing or if the top dialog is not a choice panel.
    GlassChoicePanel* openPanel() {
        QTest::mouseClick(field, Qt::LeftButton);
        return qobject_cast<GlassChoicePanel*>(navigator->topDialog());
    }
    // Every row carries the same object name, so this yields all rows of the panel, hidden ones
    // included.
    static QList<QAbstractButton*> rows(GlassChoicePanel* panel) {
        return panel->findChildren<QAbstractButton*>(u"glassChoiceRow"_s);
    }
    // Matches the shown text exactly, so the disabled entry must be named with its "(absent)"
    // suffix; gives null when no row matches.
    static QAbstractButton* row(GlassChoicePanel* panel, const QString& text) {
        for (QAbstractButton* r : rows(panel))
            if (r->text() == text)
                return r;
        return nullptr;
    }
    // isVisibleTo the panel ignores whether the panel's window is itself shown, so only rows
    // hidden by the search filter are left out.
    static QStringList visibleRows(GlassChoicePanel* panel) {
        QStringList texts;
        for (QAbstractButton* r : rows(panel))
            if (r->isVisibleTo(panel))
                texts.append(r->text());
        return texts;
    }
    // Lets the awaited panel result reach the field.
    void settle() {
        // A zero wait and then one more event pass let the code awaiting the panel resume and run
        // the change callback.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    Navigator* navigator;
    GlassDropdownField* field;
    QList<QVariant> picks;
};

// The message of the NavigationError a task fails with (QCoro's waitFor does not pass errors on).
QCoro::Task<QString> navigationErrorOf(QCoro::Task<std::optional<int>> task) {
    // Awaiting rethrows the task's error here, so a NavigationError becomes its message while any
    // other exception still escapes.
    try {
        co_await task;
    } catch (const NavigationError& error) {
        co_return error.message();
    }
    // An empty string means the task finished without a NavigationError.
    co_return QString();
}

} // namespace

TEST(GlassDropdownField, ShowsTheSelectedEntryAndOpensItsPanel) {
    Fixture f;
    EXPECT_EQ(f.field->displayedText(), u"Marie Curie"_s);
    GlassChoicePanel* panel = f.openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), u"delivery-glass-choice-panel"_s);
    // The panel is capped at 420 by 480 inside the 900 by 700 window.
    EXPECT_LE(panel->width(), 420);
    EXPECT_LE(panel->height(), 480);
    EXPECT_EQ(panel->findChild<QLabel*>(u"glassChoiceTitle"_s)->text(), u"Livreur"_s);
    EXPECT_TRUE(Fixture::row(panel, u"Marie Curie"_s)->isChecked()) << "the selected entry is marked";
    EXPECT_FALSE(Fixture::row(panel, u"Mamadou Diallo"_s)->isChecked());
    EXPECT_EQ(Fixture::row(panel, u"Marie Curie"_s)->height(), 40) << "dense lines in wide windows";
    auto* search = panel->findChild<DeliveryTextField*>(u"delivery-glass-choice-search"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(panel->window()->focusWidget(), search->lineEdit()) << "the search is focused at once";
}

TEST(GlassDropdownField, NarrowWindowsGetTallerLines) {
    Fixture f;
    f.navigator->resize(500, 700);
    GlassChoicePanel* panel = f.openPanel();
    EXPECT_EQ(Fixture::row(panel, u"Marie Curie"_s)->height(), 48);
    // The panel leaves at least 40 pixels on each side of the 500-pixel window, so it is 420 wide
    // at most.
    EXPECT_LE(panel->width(), 500 - 2 * 40) << "kept inside the window";
}

TEST(GlassDropdownField, SearchFiltersByLabelInAnyCase) {
    Fixture f;
    GlassChoicePanel* panel = f.openPanel();
    QLineEdit* search = panel->searchField()->lineEdit();
    auto* empty = panel->findChild<QLabel*>(u"glassChoiceEmpty"_s);
    struct Case {
        QString query;
        QStringList listed;
    };
    // Queries are trimmed and compared with the search label in any case: "ma" hits Marie and
    // MAMADOU, "  DIALLO " becomes DIALLO, the disabled entry is still listed, and a blank query
    // lists everything just as an empty one does.
    const Case cases[] = {
        {u""_s,
         {u"Personne"_s, u"Marie Curie"_s, u"Mamadou Diallo"_s, u"Jean Valjean (absent)"_s, u"Sans nom"_s}},
        {u"ma"_s, {u"Marie Curie"_s, u"Mamadou Diallo"_s}},
        {u"  DIALLO "_s, {u"Mamadou Diallo"_s}},
        {u"absent"_s, {}}, // matches the text shown, not the search label
        {u"zzz"_s, {}},
        {u"   "_s,
         {u"Personne"_s, u"Marie Curie"_s, u"Mamadou Diallo"_s, u"Jean Valjean (absent)"_s, u"Sans nom"_s}},
    };
    for (const Case& c : cases) {
        // Clearing first makes each query start from an empty field instead of being appended to
        // the last one.
        search->clear();
        QTest::keyClicks(search, c.query);
        EXPECT_EQ(Fixture::visibleRows(panel), c.listed) << c.query.toStdString();
        EXPECT_EQ(empty->isVisibleTo(panel), c.listed.isEmpty()) << c.query.toStdString();
    }
    EXPECT_EQ(empty->text(), u"Aucun résultat."_s);
}

TEST(GlassDropdownField, NullPickDiffersFromClosing) {
    Fixture f;
    GlassChoicePanel* panel = f.openPanel();
    // The close button ends the panel without a pick, while the Personne row below yields a pick
    // holding an invalid QVariant; the length of picks tells the two apart.
    QTest::mouseClick(panel->findChild<QToolButton*>(u"glassChoiceCloseButton"_s), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.picks.isEmpty()) << "closing picks nothing";
    EXPECT_FALSE(f.field->isOpen());

    panel = f.openPanel();
    QTest::mouseClick(Fixture::row(panel, u"Personne"_s), Qt::LeftButton);
    f.settle();
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_FALSE(f.picks[0].isValid()) << "the entry whose value is none was picked";
}

TEST(GlassDropdownField, DisabledEntryAndRepeatedPick) {
    Fixture f;
    GlassChoicePanel* panel = f.openPanel();
    // Clicking a disabled row leaves the panel open and on top.
    QTest::mouseClick(Fixture::row(panel, u"Jean Valjean (absent)"_s), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.navigator->topDialog(), panel) << "a disabled entry does nothing";
    QTest::mouseClick(Fixture::row(panel, u"Marie Curie"_s), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.picks, QList<QVariant>{u"c1"_s}) << "the already selected entry is reported again";
    EXPECT_EQ(f.field->value(), u"c1"_s);
}

TEST(GlassDropdownField, WithoutCallbackItCannotOpen) {
    Fixture f;
    // An empty callback disables the field, so a click opens no panel.
    f.field->setChangeCallback({});
    EXPECT_FALSE(f.field->isEnabled());
    QTest::mouseClick(f.field, Qt::LeftButton);
    EXPECT_EQ(f.navigator->topDialog(), nullptr);
}

TEST(ShowOwnerSettingsDialog, NeedsAPage) {
    Fixture f;
    // This label lies outside any navigator page, so the helper fails with a NavigationError, and
    // the dialog, watched through a QPointer, is deleted without being shown.
    auto* outsider = new QLabel(u"Hors page"_s);
    QPointer<DeliveryDialogOf<int>> dialog = new DeliveryDialogOf<int>;
    EXPECT_EQ(QCoro::waitFor(navigationErrorOf(showOwnerSettingsDialog(outsider, dialog.data()))),
              u"Owner settings route required"_s);
    EXPECT_TRUE(dialog.isNull()) << "the dialog is never shown";
    EXPECT_EQ(f.navigator->topDialog(), nullptr);
    // The outsider has no parent, so the test deletes it itself.
    delete outsider;

    auto* inner = new DeliveryDialogOf<int>;
    // From the field, which sits in the root page, the dialog is on top at once, and the task
    // resolves to the code given to done.
    auto task = showOwnerSettingsDialog(f.field, inner);
    EXPECT_EQ(f.navigator->topDialog(), inner);
    inner->done(3);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), 3);
}
