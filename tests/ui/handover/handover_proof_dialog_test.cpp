/*
 * Tests the handover proof dialog and the gate that decides whether a delivery may be declared.
 * They run against a scripted handover backend and a fake desktop whose file picks and link
 * opening the tests set and read. open starts showHandoverVideoDialog from the navigator's root
 * page, keeps the top dialog, and waits for its first load unless the backend is held. Actions are
 * clicked and then settled by spinning until the dialog is idle. Results are read from the
 * backend's call log, its upload and testimonial lists, and labels found by object name. A
 * courier's own row gets recording buttons, while a manager's row gets none but can set
 * testimonial consent when the list grants that right.
 */
#include "domain/records/format_error.h"
#include "fake_desktop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/handover/delivery_handover_dialog.h"
#include "presentation/handover/handover_proof_dialog.h"
#include "presentation/shell/navigator.h"
#include "scripted_delivery_handover.h"
#include "task_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;
using Proofs = ScriptedDeliveryHandover;

namespace {

// is_mine tells the courier's own delivery, which shows the photo and video buttons, from a row
// seen by a manager, which shows neither.
const Record courierRow{{u"delivery_id"_s, u"d1"_s}, {u"is_mine"_s, true}};
const Record managerRow{{u"delivery_id"_s, u"d1"_s}, {u"is_mine"_s, false}};
// w1 and d1 reappear in the signed path w1/d1/p1.bin checked below.
const Record scope{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}};

struct Fixture {
    Fixture() {
        navigator.resize(800, 700);
        navigator.show();
    }

    // Opens the dialog the way the card does and waits for its first load.
    std::shared_ptr<Outcome<bool>> open(const Record& row, HandoverRequirements requirements = {}) {
        // start runs the task without waiting; the outcome it returns is filled in when the dialog
        // closes.
        auto outcome =
            start(showHandoverVideoDialog(navigator.rootPage(), nullptr, row, scope, requirements, proofs));
        dialog = qobject_cast<HandoverProofDialog*>(navigator.topDialog());
        EXPECT_TRUE(dialog);
        // While held, the first load cannot finish, so waiting would only time out; such tests
        // check the busy state themselves.
        if (dialog && !proofs->hold) {
            EXPECT_TRUE(spinUntil([this] { return !dialog->isBusy(); }));
        }
        return outcome;
    }
    // Returns each entry's title label text, in list order.
    QStringList titles() const {
        QStringList out;
        for (QWidget* entry : dialog->entries())
            out << entry->findChild<QLabel*>(u"handover-proof-title"_s)->text();
        return out;
    }
    // Looks up a named control inside one entry; gives null when that entry lacks it, as with the
    // star on a list without the manager right.
    template <typename T> T* inEntry(int index, const QString& name) const {
        return dialog->entries().value(index)->findChild<T*>(name);
    }
    // Fails the test if the dialog never leaves its busy state.
    void settleAction() {
        ASSERT_TRUE(spinUntil([this] { return !dialog->isBusy(); }));
    }

    std::shared_ptr<Proofs> proofs = std::make_shared<Proofs>();
    FakeDesktop desktop;
    // A plain label serves as the navigator's root page, from which the dialogs are opened.
    Navigator navigator{new QLabel(u"Commandes"_s)};
    QPointer<HandoverProofDialog> dialog;
};

// A file of `size` bytes in a temporary folder.
QString fileOf(QTemporaryDir& dir, const QString& name, qint64 size) {
    // QFile closes when it goes out of scope, so the size bytes of 'x' are written out by the time
    // the path is used.
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'x'));
    return file.fileName();
}

} // namespace

TEST(HandoverProofDialog, MissingRequiredProofsAreNamedAndClosingAnswersFalse) {
    Fixture f;
    // 1572864 bytes is 1.5 × 1048576, shown as 1.5 Mo; only a photo exists, so the required video
    // is still named in the introduction.
    f.proofs->lists = {Proofs::listOf({Proofs::proof(u"p1"_s, u"photo"_s, 1572864)})};
    auto closed = f.open(courierRow, {.video = true});

    EXPECT_EQ(f.dialog->introductionText(), u"Obligatoire avant de valider : une vidéo de la commande remise "
                                            u"(devant la porte ou avec le client)."_s);
    EXPECT_EQ(f.titles(), QStringList{u"Photo 1 · 1.5 Mo"_s});
    EXPECT_EQ(f.dialog->closeButton()->text(), u"Annuler"_s);
    // While a required proof is missing, neither the barrier nor Escape closes the dialog, leaving
    // Annuler as the only way out, and it answers false.
    EXPECT_FALSE(f.dialog->isBarrierDismissible());
    EXPECT_FALSE(f.dialog->isEscapeDismissible());
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    EXPECT_EQ(f.navigator.topDialog(), f.dialog.data()) << "Escape leaves a required proof dialog open";

    f.dialog->closeButton()->click();
    ASSERT_TRUE(spinUntil([&] { return closed->done; }));
    EXPECT_EQ(closed->value, false);
}

TEST(HandoverProofDialog, WithoutRequirementsItReadsTerminéAndATapOutsideDismissesIt) {
    Fixture f;
    auto closed = f.open(courierRow);
    EXPECT_EQ(f.dialog->introductionText(),
              u"Filmez ou photographiez la commande remise (devant la porte ou avec "
              u"le client) : preuve de livraison pour la boutique."_s);
    EXPECT_EQ(f.dialog->closeButton()->text(), u"Terminé"_s);
    EXPECT_TRUE(f.dialog->isBarrierDismissible());
    // A click at (5, 5) on the dialog's parent lands on the barrier outside the dialog; even
    // without requirements, closing answers false.
    QTest::mouseClick(f.dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(spinUntil([&] { return closed->done; }));
    EXPECT_EQ(closed->value, false);
}

TEST(HandoverProofDialog, ControlsWaitWhileBusyAndFollowTheRowAndTheListRights) {
    Fixture f;
    f.proofs->hold = true;
    // The second argument false withholds the manager right, so entries get no star.
    f.proofs->lists = {Proofs::listOf({Proofs::proof(u"p1"_s, u"video"_s, 2048)}, false)};
    f.open(courierRow);
    EXPECT_TRUE(f.dialog->isBusy());
    EXPECT_TRUE(f.dialog->findChild<DeliveryProgressLine*>(u"handover-progress"_s)->isVisible());
    // While the first load is held, the close, photo and video buttons are all disabled.
    EXPECT_FALSE(f.dialog->closeButton()->isEnabled());
    EXPECT_FALSE(f.dialog->photoButton()->isEnabled());
    EXPECT_FALSE(f.dialog->videoButton()->isEnabled());

    f.proofs->hold = false;
    f.settleAction();
    EXPECT_FALSE(f.dialog->findChild<DeliveryProgressLine*>(u"handover-progress"_s)->isVisible());
    EXPECT_TRUE(f.dialog->closeButton()->isEnabled());
    EXPECT_TRUE(f.dialog->videoButton()->isEnabled());
    EXPECT_EQ(f.dialog->videoButton()->objectName(), u"handover-video-record"_s);
    EXPECT_EQ(f.dialog->photoButton()->objectName(), u"handover-photo-record"_s);
    EXPECT_FALSE(f.inEntry<QToolButton>(0, u"handover-proof-star"_s)) << "no star without can_manage";
    EXPECT_TRUE(f.inEntry<QToolButton>(0, u"handover-proof-play"_s)->isEnabled());

    Fixture manager;
    // 3565158 / 1048576 ≈ 3.40 gives 3.4 Mo, and 2048 bytes rounds to 0.0 Mo; the second proof
    // carries consent with the note Par SMS.
    manager.proofs->lists = {Proofs::listOf({Proofs::proof(u"p1"_s, u"photo"_s, 2048),
                                             Proofs::proof(u"p2"_s, u"video"_s, 3565158, true, u"Par SMS"_s)},
                                            true)};
    manager.open(managerRow);
    // On a row that is not the user's own, the recording buttons do not exist, so both getters
    // return null.
    EXPECT_FALSE(manager.dialog->photoButton());
    EXPECT_FALSE(manager.dialog->videoButton());
    EXPECT_EQ(manager.titles(), (QStringList{u"Photo 1 · 0.0 Mo"_s, u"Vidéo 2 · 3.4 Mo"_s}));
    EXPECT_EQ(manager.inEntry<QLabel>(1, u"handover-proof-consent"_s)->text(),
              u"Témoignage autorisé : Par SMS"_s);
    // Plain text keeps the stored note from being read as rich text.
    EXPECT_EQ(manager.inEntry<QLabel>(1, u"handover-proof-consent"_s)->textFormat(), Qt::PlainText);
    // A proof without consent offers to record the client's agreement, and one with consent offers
    // to withdraw it.
    EXPECT_EQ(manager.inEntry<QToolButton>(0, u"handover-proof-star"_s)->accessibleName(),
              u"Accord du client pour témoignage"_s);
    EXPECT_EQ(manager.inEntry<QToolButton>(1, u"handover-proof-star"_s)->accessibleName(),
              u"Retirer l’accord"_s);
}

TEST(HandoverProofDialog, FailuresShowTheirOwnMessageOrTheActionsFallback) {
    // A FormatError shows its own message, and any other exception falls back to a fixed message
    // for the action that failed.
    const auto formatError = [](const char16_t* message) {
        return std::make_exception_ptr(FormatError(QString::fromUtf16(message)));
    };
    const auto other = std::make_exception_ptr(std::runtime_error("down"));
    QTemporaryDir dir;
    const QString picked = fileOf(dir, u"remise.png"_s, 2048);

    // The opening load.
    for (const auto& [error, message] :
         {std::pair{formatError(u"Réponse hors espace."), u"Réponse hors espace."_s},
          std::pair{other, u"Vidéos indisponibles. Réessayez."_s}}) {
        // Each case gets a new fixture so an error set for one case does not carry into the next.
        Fixture f;
        f.proofs->listError = error;
        f.open(courierRow);
        EXPECT_EQ(f.dialog->errorText(), message);
        EXPECT_TRUE(f.dialog->findChild<QLabel*>(u"handover-error"_s)->isVisible());
    }
    // Recording.
    for (const auto& [error, message] :
         {std::pair{formatError(u"Fichier vide ou de plus de 50 Mo."),
                    u"Fichier vide ou de plus de 50 Mo."_s},
          std::pair{other, u"L’envoi a échoué. Vérifiez la connexion et réessayez."_s}}) {
        Fixture f;
        f.open(courierRow);
        // The pick is set after opening so that the photo click finds a real 2048-byte file to
        // upload.
        f.desktop.nextPick = picked;
        f.proofs->uploadError = error;
        f.dialog->photoButton()->click();
        f.settleAction();
        EXPECT_EQ(f.dialog->errorText(), message);
    }
    // Watching: no link, or nothing to open it.
    for (const bool signFails : {true, false}) {
        Fixture f;
        f.proofs->lists = {Proofs::listOf({Proofs::proof(u"p1"_s, u"video"_s, 2048)})};
        f.open(courierRow);
        if (signFails)
            f.proofs->signError = other;
        f.desktop.opens = false;
        f.inEntry<QToolButton>(0, u"handover-proof-play"_s)->click();
        f.settleAction();
        EXPECT_EQ(f.dialog->errorText(), u"Lecture impossible."_s);
    }
}

TEST(HandoverProofDialog, RecordingPicksAFileUploadsItAndShowsTheNewList) {
    Fixture f;
    QTemporaryDir dir;
    f.open(courierRow, {.photo = true});
    ASSERT_EQ(f.dialog->closeButton()->text(), u"Annuler"_s);

    // A cancelled pick uploads nothing.
    f.desktop.nextPick = std::nullopt; // cancelled: nothing is sent
    f.dialog->photoButton()->click();
    f.settleAction();
    EXPECT_TRUE(f.proofs->uploads.isEmpty());

    // Clicking the video button with a JPEG still uploads it as image/jpeg, since the mime type
    // follows the file's suffix whatever its case; this picker offers both video and image
    // suffixes.
    const QString picked = fileOf(dir, u"Porte.JPEG"_s, 4096);
    f.desktop.nextPick = picked;
    f.proofs->lists = {Proofs::listOf({Proofs::proof(u"p1"_s, u"photo"_s, 4096)})};
    f.dialog->videoButton()->click();
    f.settleAction();
    ASSERT_EQ(f.proofs->uploads.size(), 1);
    EXPECT_EQ(f.proofs->uploads[0].mimeType, u"image/jpeg"_s);
    EXPECT_EQ(f.proofs->uploads[0].sizeBytes, 4096);
    EXPECT_EQ(f.proofs->uploads[0].path, picked);
    EXPECT_EQ(f.desktop.pickSuffixes,
              (QStringList{u"mp4"_s, u"mov"_s, u"webm"_s, u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}));
    EXPECT_EQ(f.proofs->calls.count(u"list d1"_s), 2) << "the list is read again after the upload";
    EXPECT_EQ(f.titles(), QStringList{u"Photo 1 · 0.0 Mo"_s});
    // Once the required photo exists, the close button reads Terminé and no error remains.
    EXPECT_EQ(f.dialog->closeButton()->text(), u"Terminé"_s);
    EXPECT_TRUE(f.dialog->errorText().isEmpty());
}

TEST(HandoverProofDialog, WatchingOpensTheSignedLinkOfTheProof) {
    Fixture f;
    f.proofs->lists = {Proofs::listOf({Proofs::proof(u"p1"_s, u"video"_s, 2048)})};
    f.open(managerRow);
    f.inEntry<QToolButton>(0, u"handover-proof-play"_s)->click();
    f.settleAction();
    // The signed path joins workspace, delivery and proof id, with a .bin suffix.
    EXPECT_EQ(f.proofs->signedPaths, QStringList{u"w1/d1/p1.bin"_s});
    ASSERT_EQ(f.desktop.openedUrls.size(), 1);
    EXPECT_EQ(f.desktop.openedUrls[0], QUrl(f.proofs->link));
    EXPECT_TRUE(f.dialog->errorText().isEmpty());
}

TEST(HandoverProofDialog, ConsentAsksANoteOfFiveCharactersAndWithdrawingSendsNone) {
    Fixture f;
    f.proofs->lists = {Proofs::listOf(
        {Proofs::proof(u"p1"_s, u"video"_s, 2048), Proofs::proof(u"p2"_s, u"video"_s, 2048, true, u"Oral"_s)},
        true)};
    f.open(managerRow);

    // p1 has no consent, so its star opens the consent dialog on top.
    f.inEntry<QToolButton>(0, u"handover-proof-star"_s)->click();
    auto* consent = qobject_cast<HandoverConsentDialog*>(f.navigator.topDialog());
    ASSERT_TRUE(consent);
    // The note holds up to 300 characters and needs at least five once trimmed; "Écrit" is exactly
    // five and is saved trimmed.
    EXPECT_EQ(consent->noteField()->lineEdit()->maxLength(), 300);
    consent->noteField()->setText(u"  abcd   "_s);
    EXPECT_FALSE(consent->saveButton()->isEnabled()) << "four characters once trimmed";
    consent->noteField()->setText(u"  Écrit   "_s);
    ASSERT_TRUE(consent->saveButton()->isEnabled());
    consent->saveButton()->click();
    // Waits both for the testimonial to be recorded and for the list reload to finish.
    ASSERT_TRUE(spinUntil([&] { return !f.proofs->testimonials.isEmpty() && !f.dialog->isBusy(); }));
    EXPECT_EQ(f.proofs->testimonials[0].proofId, u"p1"_s);
    EXPECT_TRUE(f.proofs->testimonials[0].consent);
    EXPECT_EQ(f.proofs->testimonials[0].note, u"Écrit"_s);
    EXPECT_EQ(f.proofs->calls.count(u"list d1"_s), 2);

    // Cancelled: nothing sent.
    f.inEntry<QToolButton>(0, u"handover-proof-star"_s)->click();
    consent = qobject_cast<HandoverConsentDialog*>(f.navigator.topDialog());
    ASSERT_TRUE(consent);
    consent->cancelButton()->click();
    // spinFor(50) gives a cancelled dialog time to send anything before the count is checked.
    spinFor(50);
    EXPECT_EQ(f.proofs->testimonials.size(), 1);

    f.proofs->testimonialError = std::make_exception_ptr(std::runtime_error("refused"));
    // p2 already has consent, so its star withdraws at once with no note and no dialog; the
    // refused save shows Accord non enregistré.
    f.inEntry<QToolButton>(1, u"handover-proof-star"_s)->click();
    f.settleAction();
    EXPECT_EQ(f.navigator.topDialog(), f.dialog.data()) << "withdrawing asks nothing";
    ASSERT_EQ(f.proofs->testimonials.size(), 2);
    EXPECT_EQ(f.proofs->testimonials[1].proofId, u"p2"_s);
    EXPECT_FALSE(f.proofs->testimonials[1].consent);
    EXPECT_EQ(f.proofs->testimonials[1].note, std::nullopt);
    EXPECT_EQ(f.dialog->errorText(), u"Accord non enregistré."_s);
}

TEST(HandoverGate, OpensTheDialogOnlyWhenARequiredProofIsMissingAndNeverBlocksOnFailures) {
    const auto down = std::make_exception_ptr(std::runtime_error("down"));
    const Record photoOnly = Proofs::listOf({Proofs::proof(u"p1"_s, u"photo"_s, 2048)});
    // In each case the gate answers true without opening the dialog and makes exactly the listed
    // calls: nothing required skips the list, a present photo meets a photo requirement, and a
    // failure of either read lets the delivery through.
    const struct {
        const char* name;
        HandoverRequirements required;
        std::exception_ptr requirementsError;
        std::exception_ptr listError;
        bool answer;
        QStringList calls;
    } cases[] = {
        {"nothing required", {}, nullptr, nullptr, true, {u"requirements"_s}},
        {"photo present", {.photo = true}, nullptr, nullptr, true, {u"requirements"_s, u"list d1"_s}},
        {"policy unreadable", {.video = true}, down, nullptr, true, {u"requirements"_s}},
        {"list unreadable", {.video = true}, nullptr, down, true, {u"requirements"_s, u"list d1"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.proofs->requirementsAnswer = c.required;
        f.proofs->requirementsError = c.requirementsError;
        f.proofs->listError = c.listError;
        f.proofs->lists = {photoOnly};
        const Outcome<bool> gate =
            run(handoverVideoReady(f.navigator.rootPage(), nullptr, scope, courierRow, f.proofs));
        EXPECT_EQ(gate.value, c.answer);
        EXPECT_EQ(f.proofs->calls, c.calls);
        EXPECT_FALSE(f.navigator.topDialog());
    }

    // A video missing: the dialog decides, and it answers what complete is when closed.
    Fixture f;
    f.proofs->requirementsAnswer = {.video = true};
    // The first two answers lack a video, so the gate opens the dialog and its first load still
    // names the video; the third, with a video, is what the list returns after the upload.
    f.proofs->lists = {
        photoOnly, photoOnly,
        Proofs::listOf({Proofs::proof(u"p1"_s, u"photo"_s, 2048), Proofs::proof(u"p2"_s, u"video"_s, 2048)})};
    auto gate = start(handoverVideoReady(f.navigator.rootPage(), nullptr, scope, courierRow, f.proofs));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<HandoverProofDialog*>(f.navigator.topDialog()); }));
    f.dialog = qobject_cast<HandoverProofDialog*>(f.navigator.topDialog());
    f.settleAction();
    // The missing video is named once in the introduction.
    EXPECT_EQ(f.dialog->introductionText().count(u"une vidéo"_s), 1);
    QTemporaryDir dir;
    f.desktop.nextPick = fileOf(dir, u"porte.mp4"_s, 2048);
    f.dialog->videoButton()->click();
    f.settleAction();
    ASSERT_EQ(f.dialog->closeButton()->text(), u"Terminé"_s);
    // Closing once the proofs are complete answers true, and so does the gate.
    f.dialog->closeButton()->click();
    ASSERT_TRUE(spinUntil([&] { return gate->done; }));
    EXPECT_EQ(gate->value, true);

    // The card went away while the gate read: nothing opens and the declaration stops.
    Fixture gone;
    gone.proofs->requirementsAnswer = {.photo = true};
    gone.proofs->hold = true;
    // The gate starts from a card that is deleted while the held requirements read is pending; it
    // then answers false and opens no dialog.
    auto* card = new QLabel(u"Carte"_s, &gone.navigator);
    card->show();
    auto stopped = start(handoverVideoReady(card, nullptr, scope, courierRow, gone.proofs));
    delete card;
    gone.proofs->hold = false;
    ASSERT_TRUE(spinUntil([&] { return stopped->done; }));
    EXPECT_EQ(stopped->value, false);
    EXPECT_FALSE(gone.navigator.topDialog());
}
