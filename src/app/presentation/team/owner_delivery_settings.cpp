/*
 * Builds the owner's delivery settings from two widgets: a passive form of manual terms, and the
 * section that holds the data and calls the workspace. The section reads the setup on its first
 * show and keeps the chosen rate and the admission locally. Each render pushes these values into
 * the form through setState. The form only turns clicks, choices and switches into signals, which
 * the section routes to createTerms, save, chooseRate and switchAdmission. m_busy is the shared
 * guard: while it is set, load, save, createTerms and chooseRate return at once and the form's
 * inputs are disabled.
 */
#include "presentation/team/owner_delivery_settings.h"

#include "application/delivery_workspace.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_switch.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/show_owner_settings_dialog.h"
#include "presentation/handover/handover_policy_switch.h"
#include "presentation/team/delivery_terms_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// An icon beside a title and its subtitle.
QWidget* iconEntry(const QString& objectName, const QString& icon, QWidget* title, QLabel* subtitle) {
    // The entry has no parent until a layout adopts it; the title and subtitle are reparented to
    // it when its nested layout takes them.
    auto* entry = new QWidget;
    entry->setObjectName(objectName);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Top alignment keeps the icon level with the title when the subtitle wraps onto further
    // lines.
    row->addWidget(MaterialIcon::label(icon, 22, DeliveryColorRole::primary), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return entry;
}

} // namespace

// The children built in the initializer list have no parent until the column layout below adopts
// them.
OwnerDeliverySettings::OwnerDeliverySettings(QWidget* parent)
    : QWidget(parent)
    , m_createTerms(new DeliveryButton(DeliveryButton::Variant::outlined, u"add_location_alt"_s,
                                       u"Créer une zone de livraison"_s))
    , m_rates(new GlassDropdownField)
    , m_admission(deliverySwitch(u"admissionSwitch"_s, u"Admission automatique"_s, nullptr))
    , m_save(new DeliveryButton(DeliveryButton::Variant::filled, u"save"_s, u"Enregistrer les conditions"_s))
    , m_waiting(new DeliveryChip(DeliveryChip::Kind::action, QString())) {
    setObjectName(u"ownerDeliverySettings"_s);
    m_createTerms->setObjectName(u"createTermsButton"_s);
    m_rates->setObjectName(u"deliveryRatesField"_s);
    m_rates->setDecoration({.label = u"Conditions de livraison"_s, .leadingIcon = u"map"_s});
    // The dropdown's value is a rate id. A cleared value is an empty QVariant, whose toString is
    // an empty string, and chooseRate reads that as no choice.
    m_rates->setChangeCallback([this](const QVariant& value) { emit rateChosen(value.toString()); });
    m_save->setObjectName(u"saveTermsButton"_s);
    m_waiting->setObjectName(u"waitingAddressChip"_s);
    m_waiting->setIconName(u"location_on"_s);
    // No click of the chip is connected. NoFocus keeps it out of the keyboard focus chain, since
    // it only displays the waiting address.
    m_waiting->setFocusPolicy(Qt::NoFocus);

    connect(m_createTerms, &QPushButton::clicked, this, &OwnerDeliverySettings::createTermsRequested);
    connect(m_save, &QPushButton::clicked, this, &OwnerDeliverySettings::saveRequested);
    // Clicks only: the box is also set from the section's values.
    connect(m_admission, &QCheckBox::clicked, this, &OwnerDeliverySettings::admissionSwitched);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(deliveryTextLabel(
        u"manualTermsIntro"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"À utiliser seulement pour imposer une zone ou un tarif fixe : créez la "
        u"zone, choisissez-la, activez puis enregistrez."_s));
    column->addWidget(m_createTerms, 0, Qt::AlignLeft);
    column->addWidget(m_rates);
    column->addWidget(iconEntry(u"admissionEntry"_s, u"auto_awesome"_s, m_admission,
                                deliveryTextLabel(u"admissionSubtitle"_s, DeliveryTextStyle::bodySmall,
                                                  DeliveryColorRole::onSurfaceVariant,
                                                  u"Activer pour les prochaines factures"_s)));
    column->addWidget(deliveryTextLabel(
        u"admissionNote"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"Uniquement les nouvelles factures physiques émises. Les brouillons et "
        u"anciennes factures ne sont pas repris automatiquement."_s));
    column->addWidget(m_save, 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(deliveryTextLabel(u"waitingHeading"_s, DeliveryTextStyle::titleSmall,
                                        DeliveryColorRole::onSurface, u"À compléter"_s));
    column->addWidget(m_waiting, 0, Qt::AlignLeft);
}

OwnerDeliverySettings::~OwnerDeliverySettings() = default;

void OwnerDeliverySettings::setState(const DeliverySetup& setup, const std::optional<QString>& rateId,
                                     bool admission, bool busy) {
    // The entries are rebuilt only when the rate list differs from the one last shown. A render
    // that changes only the choice or the busy flag leaves the list alone.
    if (setup.rates != m_shownRates) {
        m_shownRates = setup.rates;
        QList<GlassDropdownEntry> entries;
        entries.reserve(setup.rates.size());
        for (const DeliveryRateOption& rate : setup.rates)
            entries.append({.value = rate.id, .text = rate.text, .searchLabel = rate.text});
        m_rates->setEntries(std::move(entries));
    }
    // This is set after the entries so that an id can match an entry just added. With no chosen
    // rate the value is cleared.
    m_rates->setValue(rateId ? QVariant(*rateId) : QVariant());
    m_rates->setEnabled(!busy);
    m_createTerms->setEnabled(!busy);
    m_admission->setChecked(admission);
    m_admission->setEnabled(!busy);
    // Save needs a chosen rate, which matches the guard on m_rateId at the start of save().
    m_save->setEnabled(!busy && rateId.has_value());
    m_waiting->setText(u"Adresse · "_s + setup.waitingAddress);
}

// m_policy reads m_scope and not the parameter, because the parameter has been moved from. m_scope
// is declared before m_policy, so it is already built when m_policy is constructed.
OwnerDeliverySettingsSection::OwnerDeliverySettingsSection(DeliveryWorkspace* workspace, Record scope,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_scope(std::move(scope))
    , m_placeholder(deliveryTextLabel(u"settingsPlaceholder"_s, DeliveryTextStyle::bodyMedium,
                                      DeliveryColorRole::onSurfaceVariant))
    , m_content(new QWidget)
    , m_progress(new DeliveryProgressLine)
    , m_errorLabel(
          deliveryTextLabel(u"settingsError"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error))
    , m_policy(new HandoverPolicySwitch(m_scope.value(u"workspace_id").toString(),
                                        workspace ? workspace->handover() : nullptr))
    , m_automaticSubtitle(deliveryTextLabel(u"automaticOrdersSubtitle"_s, DeliveryTextStyle::bodySmall,
                                            DeliveryColorRole::onSurfaceVariant))
    , m_terms(new OwnerDeliverySettings) {
    setObjectName(u"ownerDeliverySettingsSection"_s);
    m_progress->setObjectName(u"settingsProgress"_s);
    m_content->setObjectName(u"settingsContent"_s);

    // This is built in the body because m_termsCard is declared before m_terms. An initializer for
    // it would run before m_terms exists and would receive an unset pointer.
    m_termsCard = new DeliveryExpandableCard(u"Conditions manuelles (facultatif)"_s, m_terms);
    m_termsCard->setObjectName(u"manualTermsCard"_s);
    m_termsCard->setSubtitle(u"Zone et tarif fixes, seulement si besoin."_s);

    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    content->addWidget(m_progress);
    content->addWidget(m_errorLabel);
    content->addWidget(m_policy);
    content->addWidget(
        iconEntry(u"automaticOrdersEntry"_s, u"auto_awesome"_s,
                  deliveryTextLabel(u"automaticOrdersTitle"_s, DeliveryTextStyle::titleSmall,
                                    DeliveryColorRole::onSurface, u"Commandes créées automatiquement"_s),
                  m_automaticSubtitle));
    content->addWidget(m_termsCard);

    // The placeholder and the content share one column; render shows exactly one of them,
    // depending on whether a setup has been read.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_placeholder);
    column->addWidget(m_content);

    // The tasks returned by createTerms and save are dropped here; their results reach the screen
    // only through the renders they trigger.
    connect(m_terms, &OwnerDeliverySettings::createTermsRequested, this, [this] { createTerms(); });
    connect(m_terms, &OwnerDeliverySettings::saveRequested, this, [this] { save(); });
    connect(m_terms, &OwnerDeliverySettings::rateChosen, this, &OwnerDeliverySettingsSection::chooseRate);
    connect(m_terms, &OwnerDeliverySettings::admissionSwitched, this,
            &OwnerDeliverySettingsSection::switchAdmission);
    // At this first render there is no setup yet, so only the placeholder is visible.
    render();
}

OwnerDeliverySettingsSection::~OwnerDeliverySettingsSection() = default;

// Loading waits for the first show, so a section that is built but never displayed makes no call.
// Later shows do not reload.
void OwnerDeliverySettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    load();
}

// An error takes precedence, then the reading text, then the waiting text.
QString OwnerDeliverySettingsSection::placeholderText() const {
    if (!m_error.isEmpty())
        return m_error;
    if (m_busy)
        return u"Lecture des réglages…"_s;
    return u"Les conditions apparaîtront après vérification des accès."_s;
}

// Returns at once while a load or a save is running. save clears m_busy itself before its reload,
// so this check lets that reload through.
QCoro::Task<> OwnerDeliverySettingsSection::load() {
    if (m_busy)
        co_return;
    const QPointer<OwnerDeliverySettingsSection> self(this);
    m_busy = true;
    m_error.clear();
    render();
    // Without a workspace the setup stays empty. An exception from the read ends the same way, so
    // both show the access error below.
    std::optional<DeliverySetup> setup;
    try {
        if (m_workspace) {
            QCoro::Task<DeliverySetup> read = m_workspace->deliverySetup(m_scope);
            setup = co_await std::move(read);
        }
    } catch (...) {
        setup.reset();
    }
    // self becomes null if the section was destroyed during the read; touching members after that
    // would use a freed object.
    if (!self)
        co_return;
    if (setup) {
        // A successful read replaces the local rate and admission with the stored ones, so any
        // unsaved choice is discarded.
        m_setup = setup;
        m_rateId = setup->rateId;
        m_admission = setup->admission;
        if (!m_foldChosen) {
            // Unfolded at first only when manual terms are in force; later folds are the user's.
            m_foldChosen = true;
            m_termsCard->setExpanded(setup->manualTerms);
        }
    } else {
        // Dropping the setup makes render hide the content; m_error then appears through the
        // placeholder, not through the error label.
        m_setup.reset();
        m_error = u"Configuration inaccessible. Vérifiez vos droits."_s;
    }
    m_busy = false;
    render();
}

// Needs a chosen rate and a setup already read; the setup's revision is sent with the call.
QCoro::Task<> OwnerDeliverySettingsSection::save() {
    if (m_busy || !m_rateId || !m_setup)
        co_return;
    const QPointer<OwnerDeliverySettingsSection> self(this);
    m_busy = true;
    render();
    bool failed = false;
    try {
        if (!m_workspace)
            throw std::runtime_error("workspace closed");
        QCoro::Task<> call =
            m_workspace->saveDeliverySetup(m_scope, *m_rateId, m_admission, m_setup->revision);
        co_await std::move(call);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // Cleared before the reload, since load returns at once while m_busy is set.
    m_busy = false;
    co_await load();
    if (!self)
        co_return;
    // After the reload, which clears any message: the refusal must still be read.
    if (failed) {
        // If the call fails and the reload succeeds, load has just cleared m_error, so the refusal
        // shows in the error label inside the content. If the reload also fails, the refusal
        // replaces the access message in the placeholder.
        m_error = u"Configuration refusée ou modifiée."_s;
        render();
    }
}

// m_busy is checked only on entry and is not set while the dialog is open.
QCoro::Task<> OwnerDeliverySettingsSection::createTerms() {
    if (m_busy)
        co_return;
    const QPointer<OwnerDeliverySettingsSection> self(this);
    std::optional<QString> id;
    try {
        auto* dialog = new DeliveryTermsDialog(m_workspace, m_scope);
        id = co_await showOwnerSettingsDialog<QString>(this, dialog);
    } catch (...) {
        id.reset();
    }
    // Nothing is reloaded unless the dialog produced an id; a dismissed dialog or an exception
    // ends the call here.
    if (!self || !id)
        co_return;
    // The new terms are an entry of the drop-down only once read again; chosen, not saved.
    co_await load();
    if (!self)
        co_return;
    // Set after load, which replaced m_rateId with the stored rate, so the new terms become the
    // choice and still need Save. If the reload failed, m_setup is empty and the content stays
    // hidden.
    m_rateId = *id;
    render();
}

void OwnerDeliverySettingsSection::chooseRate(const QString& rateId) {
    if (m_busy)
        return;
    // An empty id, as from a cleared dropdown, means no choice and disables Save.
    m_rateId = rateId.isEmpty() ? std::nullopt : std::optional<QString>(rateId);
    render();
}

// While busy the switch is ignored, but render still runs, so the box shows the stored value
// again.
void OwnerDeliverySettingsSection::switchAdmission(bool on) {
    if (!m_busy)
        m_admission = on;
    render();
}

// Without a setup only the placeholder is updated; the form and the error label keep their last
// state until a setup is read again.
void OwnerDeliverySettingsSection::render() {
    m_placeholder->setVisible(!m_setup);
    m_placeholder->setText(placeholderText());
    m_content->setVisible(m_setup.has_value());
    if (!m_setup)
        return;
    m_progress->setVisible(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_automaticSubtitle->setText(
        m_setup->manualTerms ? u"Conditions manuelles actives : voir ci-dessous."_s
                             : u"Chaque facture Ardisto émise avec des produits physiques et une adresse "
                               u"devient une commande. "
                               u"La zone se crée toute seule à partir de l’adresse : rien à configurer."_s);
    m_terms->setState(*m_setup, m_rateId, m_admission, m_busy);
}
