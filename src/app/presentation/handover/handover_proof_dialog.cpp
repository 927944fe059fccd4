/*
 * Builds the "Preuve de remise" dialog and the consent note dialog it opens. HandoverProofDialog
 * keeps the last list answer in m_list, and render derives everything else from it plus m_busy and
 * m_error: the introduction, the proof rows, the button states and the close label. Each user
 * action (reload, record, open, switchConsent) runs through runAction, which sets busy, clears the
 * error, awaits the action and turns an exception into a message. Upload and consent actions
 * reload the list inside the same action, so busy covers both steps. heightForWidth measures the
 * scroll content, so the dialog grows with the list up to maximumDialogHeight.
 */
#include "presentation/handover/handover_proof_dialog.h"

#include "application/delivery_handover.h"
#include "domain/records/format_error.h"
#include "platform/delivery_desktop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/handover/pick_handover_media.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int marginX = 24;
constexpr int marginTop = 20;
constexpr int marginBottom = 16;
constexpr int gap = 12;
// Caps both setMaximumHeight and the result of heightForWidth.
constexpr int maximumDialogHeight = 640;

// The tooltip is HTML-escaped because Qt may render tooltips as rich text; the accessible name
// keeps the plain text.
QToolButton* iconButton(const QString& objectName, const QString& icon, DeliveryColorRole role,
                        const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(MaterialIcon::icon(icon, role));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip.toHtmlEscaped());
    button->setAccessibleName(tip);
    return button;
}

// One proof: its kind's icon, its title, the consent note when given, "Regarder" and, for a manager, the
// consent star.
class ProofEntry final : public QWidget {
public:
    // position is 1-based (render passes i + 1) and only feeds the title text.
    ProofEntry(const Record& proof, qsizetype position, bool canManage, QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"handover-proof-entry"_s);
        const bool photo = isHandoverPhoto(proof);
        // consent chooses the subtitle and the star's icon, colour and tooltip, so a granted
        // consent reads as a filled primary star with "Retirer l’accord".
        const bool consent = isTrue(proof, u"testimonial_consent");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(12);
        row->addWidget(MaterialIcon::label(photo ? u"photo_camera"_s : u"videocam"_s, 24,
                                           DeliveryColorRole::primary, this),
                       0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = deliveryTextLabel(u"handover-proof-title"_s, DeliveryTextStyle::titleSmall,
                                  DeliveryColorRole::onSurface, handoverEntryTitle(proof, position));
        texts->addWidget(title);
        if (consent) {
            subtitle = deliveryTextLabel(u"handover-proof-consent"_s, DeliveryTextStyle::bodySmall,
                                         DeliveryColorRole::onSurfaceVariant,
                                         u"Témoignage autorisé : "_s + textOf(proof, u"consent_note"));
            texts->addWidget(subtitle);
        }
        row->addLayout(texts, 1);
        play = iconButton(u"handover-proof-play"_s, u"play_circle_outline"_s, DeliveryColorRole::primary,
                          u"Regarder"_s, this);
        row->addWidget(play, 0, Qt::AlignVCenter);
        // Without manage rights star stays nullptr, and render checks for that before connecting
        // or enabling it.
        if (canManage) {
            star = iconButton(u"handover-proof-star"_s, consent ? u"star"_s : u"star_border"_s,
                              consent ? DeliveryColorRole::primary : DeliveryColorRole::onSurfaceVariant,
                              consent ? u"Retirer l’accord"_s : u"Accord du client pour témoignage"_s, this);
            row->addWidget(star, 0, Qt::AlignVCenter);
        }
    }

    // Public so render can connect the buttons and enable them after building the row.
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QToolButton* play = nullptr;
    QToolButton* star = nullptr;
};

} // namespace

HandoverProofDialog::HandoverProofDialog(Record row, Record scope, HandoverRequirements requirements,
                                         std::shared_ptr<DeliveryHandover> handover, QWidget* parent)
    : DeliveryDialogOf<bool>(parent)
    , m_row(std::move(row))
    , m_scope(std::move(scope))
    , m_requirements(requirements)
    , m_handover(std::move(handover)) {
    setObjectName(u"handover-proof-dialog"_s);
    setSurface(Surface::solid);
    // With maximumContentWidth 420 and marginX 24, this is 468.
    setMaximumWidth(maximumContentWidth + 2 * marginX);
    setMaximumHeight(maximumDialogHeight);
    // With a proof required the user must decide through the button.
    setBarrierDismissible(!m_requirements.any());
    setEscapeDismissible(!m_requirements.any());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(marginX, marginTop, marginX, marginBottom);
    layout->setSpacing(gap);

    m_title = new QLabel(u"Preuve de remise"_s, this);
    m_title->setObjectName(u"dialogTitle"_s);
    DeliveryTheme::styleText(m_title, DeliveryTextStyle::titleLarge);
    layout->addWidget(m_title);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below gives it to the scroll area.
    m_content = new QWidget;
    m_content->setObjectName(u"handover-proof-content"_s);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    m_introduction = deliveryTextLabel(u"handover-introduction"_s, DeliveryTextStyle::bodyMedium,
                                       DeliveryColorRole::onSurfaceVariant);
    column->addWidget(m_introduction);
    // render adds the proof rows here, between the introduction and the progress line.
    m_entryColumn = new QVBoxLayout;
    m_entryColumn->setSpacing(0);
    column->addLayout(m_entryColumn);
    m_progress = new DeliveryProgressLine(m_content);
    m_progress->setObjectName(u"handover-progress"_s);
    column->addWidget(m_progress);
    m_errorLabel =
        deliveryTextLabel(u"handover-error"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);
    column->addWidget(m_errorLabel);
    // Keeps the rows at the top when the scroll area is taller than its content.
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_close = new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s, this);
    m_close->setObjectName(u"handover-close"_s);
    // Ignored while an action runs; the dialog's result is whether the current list already meets
    // the requirements.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            done(isComplete());
    });
    actions->addWidget(m_close);
    // Only the courier of the order gets the recording buttons; otherwise m_photo and m_video stay
    // nullptr and render skips them.
    if (isTrue(m_row, u"is_mine")) {
        m_photo = new DeliveryButton(DeliveryButton::Variant::tonal, u"photo_camera"_s, u"Photo"_s, this);
        m_photo->setObjectName(u"handover-photo-record"_s);
        connect(m_photo, &QPushButton::clicked, this, [this] { record(HandoverMediaKind::photo); });
        actions->addWidget(m_photo);
        m_video = new DeliveryButton(DeliveryButton::Variant::filled, u"videocam"_s, u"Filmer"_s, this);
        m_video->setObjectName(u"handover-video-record"_s);
        connect(m_video, &QPushButton::clicked, this, [this] { record(HandoverMediaKind::video); });
        actions->addWidget(m_video);
    }
    layout->addLayout(actions);

    // m_busy starts true, so this first render already shows the progress line and disabled
    // buttons until reload ends.
    render();
    // Opening: the first load runs at once (the dialog exists only to be shown).
    reload();
}

HandoverProofDialog::~HandoverProofDialog() = default;

QString HandoverProofDialog::errorText() const {
    return m_error;
}

QString HandoverProofDialog::introductionText() const {
    return m_introduction->text();
}

bool HandoverProofDialog::isComplete() const {
    // Uses the latest list; before any answer it judges an empty list of proofs.
    return handoverComplete(m_requirements,
                            handoverProofFacts(m_list ? listOf(*m_list, u"videos") : Records{}));
}

QCoro::Task<> HandoverProofDialog::runAction(Action action, QString fallback) {
    // The dialog can be destroyed while the action is awaited; the guard stops the coroutine from
    // touching it afterwards.
    const QPointer<HandoverProofDialog> self(this);
    setBusy(true);
    setError({});
    QString error;
    try {
        // The action is invoked inside the try, so a throw while starting it is reported like one
        // while awaiting it.
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const FormatError& failure) {
        error = failure.message();
    } catch (...) {
        error = fallback;
    }
    if (!self)
        co_return;
    // The error was cleared at the start, so a successful action leaves no message behind.
    if (!error.isEmpty())
        setError(error);
    // Clearing busy last re-renders with the final list and error together.
    setBusy(false);
}

QCoro::Task<> HandoverProofDialog::reload() {
    return runAction([this] { return loadList(); }, u"Vidéos indisponibles. Réessayez."_s);
}

QCoro::Task<> HandoverProofDialog::loadList() {
    const QPointer<HandoverProofDialog> self(this);
    // A local copy of the shared pointer keeps the service alive across the await.
    const std::shared_ptr<DeliveryHandover> handover = m_handover;
    QCoro::Task<Record> listing =
        handover->list(textOf(m_scope, u"workspace_id"), textOf(m_row, u"delivery_id"));
    // A failure here propagates to runAction, and m_list keeps the previous answer.
    Record answer = co_await std::move(listing);
    if (!self)
        co_return;
    m_list = std::move(answer);
    render();
}

void HandoverProofDialog::record(HandoverMediaKind kind) {
    // A second action while one runs is dropped rather than queued.
    if (m_busy)
        return;
    const QPointer<HandoverProofDialog> self(this);
    runAction(
        [this, self, kind]() -> QCoro::Task<> {
            // Read before the first await, so the upload never reads members of a dialog that no
            // longer exists.
            const std::shared_ptr<DeliveryHandover> handover = m_handover;
            const QString workspaceId = textOf(m_scope, u"workspace_id");
            const QString deliveryId = textOf(m_row, u"delivery_id");
            QCoro::Task<std::optional<PickedHandoverVideo>> picking = pickHandoverMedia(this, kind);
            const std::optional<PickedHandoverVideo> picked = co_await std::move(picking);
            // A cancelled pick ends without error; runAction then just clears busy.
            if (!self || !picked)
                co_return;
            QCoro::Task<> uploading = handover->upload(*picked, deliveryId, workspaceId);
            co_await std::move(uploading);
            if (!self)
                co_return;
            // Reloading inside the same action keeps busy across upload and refresh; a reload
            // failure shows this action's fallback.
            QCoro::Task<> reloading = loadList();
            co_await std::move(reloading);
        },
        u"L’envoi a échoué. Vérifiez la connexion et réessayez."_s);
}

void HandoverProofDialog::open(const Record& proof) {
    if (m_busy)
        return;
    // Read before runAction; the lambda captures only the service and the path, so it needs no
    // self guard.
    const QString objectPath = textOf(proof, u"object_path");
    runAction(
        [handover = m_handover, objectPath]() -> QCoro::Task<> {
            QCoro::Task<QString> signing = handover->signedUrl(objectPath);
            const QString link = co_await std::move(signing);
            // StrictMode rejects a malformed link, and a false from openUrl is turned into an
            // exception so "Lecture impossible." appears.
            if (!DeliveryDesktop::current().openUrl(QUrl(link, QUrl::StrictMode)))
                throw std::runtime_error("no application opened the link");
        },
        u"Lecture impossible."_s);
}

// Granting consent first asks for a note; withdrawing goes straight to the service with no note.
QCoro::Task<> HandoverProofDialog::switchConsent(Record proof, bool consent) {
    if (m_busy)
        co_return;
    const QPointer<HandoverProofDialog> self(this);
    std::optional<QString> note;
    if (consent) {
        Navigator* navigator = Navigator::rootOf(this);
        if (!navigator)
            co_return;
        // The answer is nullopt when the consent dialog is dismissed with "Annuler".
        QCoro::Task<std::optional<QString>> asking = navigator->show(new HandoverConsentDialog);
        std::optional<QString> answer = co_await std::move(asking);
        // Busy is checked again because another action may have started while the note dialog was
        // open.
        if (!self || m_busy || !answer)
            co_return;
        note = answer->trimmed();
        // For example "  ok  " trims to "ok", 2 characters, below the minimum of 5, so nothing is
        // saved.
        if (note->size() < HandoverConsentDialog::minimumNoteLength)
            co_return;
    }
    const QString proofId = textOf(proof, u"id");
    // Awaited so switchConsent completes only after the save and the reload.
    QCoro::Task<> running = runAction(
        [this, self, proofId, consent, note]() -> QCoro::Task<> {
            const std::shared_ptr<DeliveryHandover> handover = m_handover;
            QCoro::Task<> setting =
                handover->setTestimonial(textOf(m_scope, u"workspace_id"), proofId, consent, note);
            co_await std::move(setting);
            if (!self)
                co_return;
            QCoro::Task<> reloading = loadList();
            co_await std::move(reloading);
        },
        u"Accord non enregistré."_s);
    co_await std::move(running);
}

void HandoverProofDialog::setBusy(bool busy) {
    m_busy = busy;
    render();
}

void HandoverProofDialog::setError(const QString& error) {
    m_error = error;
    render();
}

void HandoverProofDialog::render() {
    // Before the first answer m_list is empty and every derived value comes from an empty list.
    const Records proofs = m_list ? listOf(*m_list, u"videos") : Records{};
    const HandoverProofFacts facts = handoverProofFacts(proofs);
    m_introduction->setText(handoverIntroduction(m_requirements, facts));

    // Rebuilt from the answer: the list changes only after this dialog's own actions.
    const bool canManage = m_list && isTrue(*m_list, u"can_manage");
    // Rows are rebuilt only when the proofs or the manage right changed, so a busy toggle alone
    // does not recreate widgets.
    if (m_entries.size() != proofs.size() || m_renderedProofs != proofs || m_renderedManage != canManage) {
        // Deleting the row widgets also removes them from m_entryColumn.
        qDeleteAll(m_entries);
        m_entries.clear();
        for (qsizetype i = 0; i < proofs.size(); ++i) {
            auto* entry = new ProofEntry(proofs[i], i + 1, canManage, m_content);
            // Each click acts on a copy of the proof as it was rendered, not on a later list.
            const Record proof = proofs[i];
            connect(entry->play, &QToolButton::clicked, this, [this, proof] { open(proof); });
            if (entry->star)
                connect(entry->star, &QToolButton::clicked, this,
                        [this, proof] { switchConsent(proof, !isTrue(proof, u"testimonial_consent")); });
            m_entryColumn->addWidget(entry);
            m_entries.append(entry);
        }
        m_renderedProofs = proofs;
        m_renderedManage = canManage;
    }
    for (QWidget* entry : std::as_const(m_entries)) {
        // m_entries only ever receives ProofEntry objects, which makes this cast valid.
        auto* proofEntry = static_cast<ProofEntry*>(entry);
        proofEntry->play->setEnabled(!m_busy);
        if (proofEntry->star)
            proofEntry->star->setEnabled(!m_busy);
    }

    m_progress->setVisible(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // The close button reads "Terminé" when nothing is required or the requirements are met,
    // "Annuler" otherwise.
    m_close->setText(!m_requirements.any() || isComplete() ? u"Terminé"_s : u"Annuler"_s);
    m_close->setEnabled(!m_busy);
    if (m_photo)
        m_photo->setEnabled(!m_busy);
    if (m_video)
        m_video->setEnabled(!m_busy);
    // The list arrives after the navigator placed the dialog: it places it again for the new height.
    updateGeometry();
}

int HandoverProofDialog::heightForWidth(int width) const {
    // For example a width of 500 is limited to the maximum 468, leaving 420 inside the margins.
    const int inner = std::max(0, std::min(width, maximumWidth()) - 2 * marginX);
    // Measured at the viewport's width once shown (a scroll bar narrower before), with room for a few
    // entries even before the list arrives.
    const int contentWidth = m_scroll->isVisible() ? m_scroll->viewport()->width() : std::max(0, inner - 16);
    QLayout* layout = m_content->layout();
    // The larger of the preferred height for that width and the minimum height, so the content is
    // never measured below what it needs.
    const int measured = std::max(layout->hasHeightForWidth() ? layout->totalHeightForWidth(contentWidth)
                                                              : layout->totalSizeHint().height(),
                                  layout->totalMinimumSize().height());
    // At least 160 pixels, so there is room for a few rows before the list arrives.
    const int content = std::max(measured + 2 * m_scroll->frameWidth(), 160);
    // The last item of the outer layout is the row of action buttons.
    const int actions = this->layout()->itemAt(this->layout()->count() - 1)->sizeHint().height();
    // The dialog's own padding (the frame's) comes on top of its layout's margins.
    const QMargins padding = contentsMargins();
    // The sum is capped at 640; longer content scrolls inside m_scroll instead.
    return std::min(maximumDialogHeight, padding.top() + marginTop + m_title->sizeHint().height() + gap +
                                             content + gap + actions + marginBottom + padding.bottom());
}

QSize HandoverProofDialog::sizeHint() const {
    // Always asks for the full width of 468 and the height that width needs.
    const int width = maximumContentWidth + 2 * marginX;
    return {width, heightForWidth(width)};
}

HandoverConsentDialog::HandoverConsentDialog(QWidget* parent)
    : DeliveryDialogOf<QString>(parent)
    , m_note(new DeliveryTextField(
          DeliveryFieldDecoration{.label = u"Comment le client a donné son accord"_s,
                                  .helper = u"Ex. accord écrit par WhatsApp le 10/11"_s}))
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s))
    , m_save(new DeliveryButton(DeliveryButton::Variant::filled, u"Enregistrer"_s)) {
    setObjectName(u"handover-consent-dialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(420);

    auto* title = new QLabel(u"Accord du client"_s);
    title->setObjectName(u"dialogTitle"_s);
    DeliveryTheme::styleText(title, DeliveryTextStyle::titleLarge);

    m_note->setObjectName(u"handover-consent-note"_s);
    // The line edit stops input at 300 characters.
    m_note->lineEdit()->setMaxLength(maximumNoteLength);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_save->setObjectName(u"saveButton"_s);
    m_save->setDefault(true);
    // Too short a note would be ignored: the button says so by staying off.
    const auto sync = [this] { m_save->setEnabled(m_note->text().trimmed().size() >= minimumNoteLength); };
    connect(m_note, &DeliveryTextField::textChanged, this, sync);
    sync();
    // Dismissing ends the dialog without a note, which the caller sees as nullopt.
    connect(m_cancel, &QPushButton::clicked, this, &DeliveryDialog::dismiss);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString note = m_note->text().trimmed();
        // Checked again so only a trimmed note of at least 5 characters ever ends the dialog.
        if (note.size() >= minimumNoteLength)
            done(note);
    });
    // Enter in the field acts as a click on "Enregistrer".
    connect(m_note->lineEdit(), &QLineEdit::returnPressed, m_save, &QPushButton::click);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(marginX, marginTop, marginX, marginBottom);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(m_note);
    layout->addSpacing(20);
    layout->addLayout(buttons);
}

HandoverConsentDialog::~HandoverConsentDialog() = default;

QSize HandoverConsentDialog::sizeHint() const {
    // The height comes from the layout at the fixed width of 420.
    return QSize(420, layout()->heightForWidth(420));
}
