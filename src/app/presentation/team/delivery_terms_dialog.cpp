/*
 * Implements the modal form that creates delivery terms for a shop and closes with the new id
 * through DeliveryDialogOf<QString>. The form state lives in members (service, error, busy), and
 * render pushes it to the widgets after each change: the mode value, the error label, enabled
 * states and whether Escape dismisses. create is a coroutine that marks the dialog busy and builds
 * a request from the field texts through deliveryTermsRequest. It then awaits the workspace,
 * either finishing with the id or showing an error and re-enabling the form.
 */
#include "presentation/team/delivery_terms_dialog.h"

#include "application/delivery_workspace.h"
#include "domain/team/delivery_team_setup.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Creates a labelled text field whose line edit refuses input beyond maximumLength, for example 2
// characters for the country code.
DeliveryTextField* textField(const QString& objectName, const QString& label, int maximumLength,
                             const QString& helper = {}) {
    auto* field = new DeliveryTextField({.label = label, .helper = helper});
    field->setObjectName(objectName);
    field->lineEdit()->setMaxLength(maximumLength);
    return field;
}

} // namespace

// m_service starts at "standard", the first mode entry; render puts the dropdown on it.
DeliveryTermsDialog::DeliveryTermsDialog(DeliveryWorkspace* workspace, Record scope, QWidget* parent)
    : DeliveryDialogOf<QString>(parent)
    , m_workspace(workspace)
    , m_scope(std::move(scope))
    , m_service(u"standard"_s)
    , m_zone(textField(u"termsZone"_s, u"Nom de la zone"_s, 160))
    , m_country(textField(u"termsCountry"_s, u"Code pays"_s, 2, u"Exemple : CM"_s))
    , m_city(textField(u"termsCity"_s, u"Ville"_s, 120))
    , m_mode(new GlassDropdownField)
    , m_errorLabel(
          deliveryTextLabel(u"termsError"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error))
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s))
    , m_create(new DeliveryButton(DeliveryButton::Variant::filled, u"Créer la configuration"_s)) {
    setObjectName(u"deliveryTermsDialog"_s);
    setSurface(Surface::solid);
    // What was typed is kept: only the buttons and Escape close it.
    setBarrierDismissible(false);
    setMaximumWidth(maximumContentWidth + 48);

    m_mode->setObjectName(u"termsMode"_s);
    m_mode->setDecoration({.label = u"Mode de livraison"_s});
    m_mode->setEntries({{.value = u"standard"_s, .text = u"Livraison à l’adresse client"_s},
                        {.value = u"pickup"_s, .text = u"Remise au point de retrait"_s}});
    // A dropdown change goes through setService, so m_service and the shown value stay in step.
    m_mode->setChangeCallback([this](const QVariant& value) { setService(value.toString()); });
    m_cancel->setObjectName(u"cancelButton"_s);
    m_create->setObjectName(u"createButton"_s);
    // Ignored while a request runs, in line with the disabled button and the disabled Escape.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            dismiss();
    });
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });

    auto* content = new QWidget;
    content->setObjectName(u"termsContent"_s);
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    fields->addWidget(
        deliveryTextLabel(u"termsText"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
                          u"Cette configuration organise les livraisons. Les frais de la facture "
                          u"restent définis dans Ardisto ou Veltrano."_s));
    // Each input is wrapped in a DeliveryFormField, in the order zone, country, city, mode.
    for (QWidget* field : std::initializer_list<QWidget*>{m_zone, m_country, m_city, m_mode})
        fields->addWidget(new DeliveryFormField(field));
    fields->addSpacing(8);
    fields->addWidget(m_errorLabel);
    fields->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"termsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Neither the viewport nor the content fills its background, so the dialog's solid surface
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(deliveryTextLabel(u"termsTitle"_s, DeliveryTextStyle::titleLarge,
                                        DeliveryColorRole::onSurface, u"Configurer la zone de livraison"_s));
    layout->addSpacing(12);
    layout->addWidget(scroll, 1);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    // Applies the initial state: mode on "standard", error hidden and everything enabled.
    render();
}

DeliveryTermsDialog::~DeliveryTermsDialog() = default;

void DeliveryTermsDialog::setService(const QString& service) {
    m_service = service;
    render();
}

QCoro::Task<> DeliveryTermsDialog::create() {
    // Busy blocks a second concurrent request; isFinished blocks a request after the dialog has
    // already closed.
    if (m_busy || isFinished())
        co_return;
    // The dialog may be destroyed during the await; this pointer then becomes null.
    const QPointer<DeliveryTermsDialog> self(this);
    m_busy = true;
    render();
    const DeliveryTermsRequest request =
        deliveryTermsRequest(m_zone->text(), m_country->text(), m_city->text(), m_service);
    std::optional<QString> id;
    try {
        // Without a workspace, id stays empty and the error below is shown.
        if (m_workspace) {
            QCoro::Task<QString> call = m_workspace->createDeliveryTerms(m_scope, request);
            id = co_await std::move(call);
        }
    } catch (...) {
        // Any exception from the call is treated like a refusal.
        id.reset();
    }
    // If the dialog is gone, no member is touched.
    if (!self)
        co_return;
    m_busy = false;
    if (id) {
        // Closes the dialog with the new terms' id; busy was cleared just before.
        done(*id);
        co_return;
    }
    // Stays until the dialog closes: the next attempt does not clear it.
    m_error = u"Vérifiez les champs et vos droits."_s;
    render();
}

void DeliveryTermsDialog::render() {
    m_mode->setValue(m_service);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    for (QWidget* field : std::initializer_list<QWidget*>{m_zone, m_country, m_city, m_mode})
        field->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    m_create->setEnabled(!m_busy);
    setEscapeDismissible(!m_busy);
}

QSize DeliveryTermsDialog::sizeHint() const {
    const int width = maximumContentWidth;
    // Width is fixed at maximumContentWidth and the height is whatever the layout needs at that
    // width.
    return QSize(width, layout()->heightForWidth(width));
}
