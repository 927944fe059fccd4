/*
 * Builds the shared frame of the order operation dialogs and the reason field several of them
 * embed. The constructor stacks the title, a scroll area holding the subclass fields plus one
 * hidden message label, and a right-aligned button row; cancel dismisses, confirm runs the
 * subclass's `check`. `confirm` either hands the checked input to `done` or puts the check's
 * message in the label and scrolls it into view, leaving every field as typed.
 * `DeliveryActorConfirmationField` wraps a text field capped at `maximumLength` with a live
 * counter, and, when both names are given, a chip that fills the field and emits `signedWithName`.
 */
#include "presentation/orders/delivery_form_dialog.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int margin = 24;
} // namespace

DeliveryFormDialog::DeliveryFormDialog(const QString& objectName, const QString& title,
                                       const QString& confirmText, QWidget* parent)
    : DeliveryDialogOf<DeliveryOperationInput>(parent)
    , m_title(deliveryTextLabel(u"dialogTitle"_s, DeliveryTextStyle::titleLarge, DeliveryColorRole::onSurface,
                                title))
    , m_scroll(new QScrollArea)
    , m_content(new QWidget)
    , m_fields(new QVBoxLayout)
    , m_error(deliveryTextLabel(u"dialogError"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error))
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s))
    , m_confirm(new DeliveryButton(DeliveryButton::Variant::filled, confirmText)) {
    setObjectName(objectName);
    setSurface(Surface::solid);
    // The cap is the content width plus both side margins: 440 + 2 × 24 = 488.
    setMaximumWidth(maximumContentWidth + 2 * margin);
    // What was typed is worth more than a stray click: only the buttons and Escape close.
    setBarrierDismissible(false);

    // The message stays hidden until `setError` gets non-empty text, so `error()` reads empty on a
    // fresh dialog.
    m_error->hide();
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(12);
    m_fields->setSpacing(12);
    contentLayout->addLayout(m_fields);
    contentLayout->addWidget(m_error);
    // The stretch keeps the fields and message at the top when the scroll area is taller than its
    // content.
    contentLayout->addStretch();
    m_content->setAutoFillBackground(false);

    m_scroll->setObjectName(u"dialogScroll"_s);
    m_scroll->setWidget(m_content);
    // The content is resized to the viewport's width; with the horizontal bar always off, the only
    // scrolling is vertical.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both the content and the viewport stay unfilled so the dialog's solid surface shows behind
    // the fields.
    m_scroll->viewport()->setAutoFillBackground(false);

    m_cancel->setObjectName(u"cancelButton"_s);
    m_confirm->setObjectName(u"confirmButton"_s);
    // Cancel bypasses `check`, so it closes whatever has been typed.
    connect(m_cancel, &QPushButton::clicked, this, &DeliveryDialog::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, &DeliveryFormDialog::confirm);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, 16);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    // Stretch 1 gives the scroll area all spare height; the title and buttons keep their natural
    // sizes.
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buttons);
}

DeliveryFormDialog::~DeliveryFormDialog() = default;

QString DeliveryFormDialog::error() const {
    // Hidden means no message, so an empty string here means nothing is shown even if old text
    // lingers in the label.
    return m_error->isHidden() ? QString() : m_error->text();
}

void DeliveryFormDialog::addExplanation(const QString& text) {
    m_fields->addWidget(deliveryTextLabel(u"dialogText"_s, DeliveryTextStyle::bodyMedium,
                                          DeliveryColorRole::onSurfaceVariant, text));
}

void DeliveryFormDialog::setError(const QString& error) {
    m_error->setText(error);
    // An empty error hides the label, so `setError(QString())` clears the message.
    m_error->setVisible(!error.isEmpty());
    // Once the layout has made room for it.
    if (!error.isEmpty())
        QTimer::singleShot(0, m_scroll, [scroll = m_scroll, label = QPointer(m_error)] {
            if (label)
                scroll->ensureWidgetVisible(label);
        });
}

void DeliveryFormDialog::confirm() {
    // Once the dialog has finished, a further press returns without running `check` again, so
    // `done` is not reached twice.
    if (isFinished())
        return;
    DeliveryFormOutcome outcome = check();
    // An outcome without input is a refusal; its message replaces the previous one and no field is
    // touched.
    if (!outcome.input) {
        setError(outcome.error);
        return;
    }
    done(std::move(*outcome.input));
}

QSize DeliveryFormDialog::sizeHint() const {
    const int width = maximumContentWidth + 2 * margin;
    // When the layout wraps by width, its height is asked at the fixed content width, so wrapped
    // labels count their real line count.
    const int contentHeight = m_content->layout()->hasHeightForWidth()
                                  ? m_content->layout()->heightForWidth(maximumContentWidth)
                                  : m_content->sizeHint().height();
    // Sums the constructor's layout: top margin 24, title, spacing 16, content, spacing 16, button
    // row, bottom margin 16; the title too is measured at 440.
    return {width, margin + m_title->heightForWidth(maximumContentWidth) + 16 + contentHeight + 16 +
                       m_confirm->sizeHint().height() + 16};
}

DeliveryActorConfirmationField::DeliveryActorConfirmationField(const QString& firstName,
                                                               const QString& displayName, QWidget* parent)
    : QWidget(parent)
    , m_displayName(displayName.trimmed())
    , m_field(new DeliveryTextField({.label = u"Confirmation ou commentaire"_s})) {
    setObjectName(u"actorConfirmationField"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Both names must be non-blank after trimming; otherwise no chip is built and `m_chip` stays
    // null.
    if (!firstName.trimmed().isEmpty() && !m_displayName.isEmpty()) {
        layout->addWidget(deliveryTextLabel(u"actorConfirmationLine"_s, DeliveryTextStyle::bodyMedium,
                                            DeliveryColorRole::onSurfaceVariant,
                                            u"Confirmer avec mon nom ou écrire un commentaire :"_s));
        m_chip = new DeliveryChip(DeliveryChip::Kind::action, firstName.trimmed());
        m_chip->setObjectName(u"confirm-with-my-name"_s);
        m_chip->setIconName(u"check"_s);
        // Names come from the backend; tooltips would read them as markup.
        m_chip->setToolTip(QString(u"Confirmer au nom de "_s + m_displayName).toHtmlEscaped());
        connect(m_chip, &QPushButton::clicked, this, [this] {
            // The field receives the display name trimmed at construction, not the first name
            // shown on the chip.
            m_field->setText(m_displayName);
            emit signedWithName();
        });
        auto* row = new QHBoxLayout;
        row->addWidget(m_chip);
        row->addStretch();
        layout->addLayout(row);
    }
    m_field->setObjectName(u"reasonField"_s);
    // The line edit's own limit stops typing and pasting past 500 characters.
    m_field->lineEdit()->setMaxLength(maximumLength);
    connect(m_field, &DeliveryTextField::textChanged, this, &DeliveryActorConfirmationField::syncCounter);
    layout->addWidget(m_field);
    // Runs once so the counter is shown before any edit.
    syncCounter();
}

DeliveryActorConfirmationField::~DeliveryActorConfirmationField() = default;

QString DeliveryActorConfirmationField::text() const {
    return m_field->text();
}

void DeliveryActorConfirmationField::syncCounter() {
    DeliveryFieldDecoration decoration = m_field->decoration();
    // Shows the current length against the cap, e.g. "12 / 500", counted in the same QChar units
    // as the line edit's maxLength.
    decoration.helper = QString::number(m_field->text().size()) + u" / "_s + QString::number(maximumLength);
    // Only the helper is changed; the other decoration fields are read back and kept.
    m_field->setDecoration(decoration);
}
