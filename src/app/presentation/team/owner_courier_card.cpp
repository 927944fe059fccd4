/*
 * Shows the owner's "courier profile" card and lets the owner enrol their own profile as a courier
 * for the current shop. Active status combines the local m_enrolled flag with the scope's
 * can_work_as_courier through ownerCourierActive. activate is a coroutine: it asks for
 * confirmation, awaits the workspace's enrolment and then either records success and invalidates
 * the controller or shows a refusal message. setScope resets the state and bumps a generation
 * counter on a shop change, so results that arrive for the old shop are dropped. render is the one
 * place where the widgets take on the state.
 */
#include "presentation/team/owner_courier_card.h"

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "domain/records/record.h"
#include "domain/scope/delivery_scope_rules.h"
#include "domain/team/delivery_team_setup.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/show_owner_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OwnerCourierCard::OwnerCourierCard(DeliveryWorkspace* workspace, QWidget* parent)
    : ThemeCard(parent)
    , m_workspace(workspace)
    , m_activeIcon(MaterialIcon::label(u"verified"_s, 28, DeliveryColorRole::primary))
    , m_inactiveIcon(MaterialIcon::label(u"badge"_s, 28, DeliveryColorRole::onSurfaceVariant))
    , m_subtitle(deliveryTextLabel(u"ownerCourierSubtitle"_s, DeliveryTextStyle::bodyMedium,
                                   DeliveryColorRole::onSurfaceVariant))
    , m_activate(new DeliveryButton(DeliveryButton::Variant::tonal, u"Activer"_s)) {
    setObjectName(u"ownerCourierCard"_s);
    m_activate->setObjectName(u"ownerCourierActivate"_s);
    m_activeIcon->setObjectName(u"ownerCourierActiveIcon"_s);
    m_inactiveIcon->setObjectName(u"ownerCourierInactiveIcon"_s);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(deliveryTextLabel(u"ownerCourierTitle"_s, DeliveryTextStyle::titleMedium,
                                       DeliveryColorRole::onSurface, u"Mon profil livreur"_s));
    texts->addWidget(m_subtitle);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_activeIcon, 0, Qt::AlignTop);
    row->addWidget(m_inactiveIcon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(m_activate, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);

    // The returned task is not kept; the coroutine runs on its own and guards itself with QPointer
    // and the generation.
    connect(m_activate, &QPushButton::clicked, this, [this] { activate(); });
    render();
}

OwnerCourierCard::~OwnerCourierCard() = default;

void OwnerCourierCard::setScope(const std::optional<Record>& scope) {
    // The scope is always stored, so rights that change for the same shop show at once. Only a
    // different key resets the state.
    const QString key = scope ? deliveryScopeKey(*scope) : QString();
    m_scope = scope;
    if (key != m_key) {
        // Another shop: what was learnt about the previous one no longer holds.
        m_key = key;
        ++m_generation;
        // Clearing busy re-enables the button for the new shop even if an old request is still
        // running; that request's result is then dropped by the generation check.
        m_busy = false;
        m_enrolled = false;
        m_message.clear();
    }
    render();
}

bool OwnerCourierCard::isActive() const {
    return ownerCourierActive(m_enrolled, m_scope && isTrue(*m_scope, u"can_work_as_courier"));
}

QString OwnerCourierCard::subtitle() const {
    return ownerCourierSubtitle(isActive(), m_message);
}

QCoro::Task<> OwnerCourierCard::activate() {
    // Does nothing while busy, without a scope, or when already active; the button is hidden in
    // that last case.
    if (m_busy || !m_scope || isActive())
        co_return;
    const QPointer<OwnerCourierCard> self(this);
    const quint64 generation = m_generation;
    bool confirmed = false;
    try {
        auto* dialog = new DeliveryConfirmDialog(
            u"Utiliser mon profil comme livreur"_s,
            u"Votre profil existant sera placé dans l’équipe Livreurs et affecté à cette boutique. S’il "
            u"appartient déjà à une autre équipe, cette affectation sera remplacée en conservant son "
            u"historique. Votre rôle propriétaire, vos paramètres Pendrova et votre rémunération restent "
            u"inchangés."_s,
            u"Annuler"_s, u"Activer mon profil livreur"_s);
        dialog->setObjectName(u"ownerCourierConfirm"_s);
        const std::optional<bool> answer = co_await showOwnerSettingsDialog<bool>(this, dialog);
        // A dismissed dialog (nullopt) counts as a refusal.
        confirmed = answer.value_or(false);
    } catch (...) {
        confirmed = false;
    }
    // State is checked again after the dialog, which may have been open for a while: the card
    // destroyed, no confirmation, another activation started, another shop, or the scope or
    // workspace gone.
    if (!self || !confirmed || m_busy || generation != m_generation || !m_scope || !m_workspace)
        co_return;

    // A copy, because m_scope may be replaced during the await.
    const Record scope = *m_scope;
    m_busy = true;
    m_message.clear();
    render();
    bool failed = false;
    try {
        co_await m_workspace->enrolOwnerAsCourier(scope);
    } catch (...) {
        failed = true;
    }
    // Stale result: the card is gone or the shop changed, so the new shop's busy state and message
    // are left as they are.
    if (!self || generation != m_generation)
        co_return;
    if (failed) {
        m_message = u"Affectation refusée. Vérifiez l’appartenance de votre profil au workspace."_s;
    } else {
        // The card shows active at once, before the scope reports can_work_as_courier.
        m_enrolled = true;
        // invalidate, not refresh: a refresh running now would swallow the request and the courier actions
        // would wait for the next tick.
        if (m_workspace)
            m_workspace->controller()->invalidate();
    }
    m_busy = false;
    render();
}

void OwnerCourierCard::render() {
    const bool active = isActive();
    // Both icons sit in the row; only the one that matches the state is visible.
    m_activeIcon->setVisible(active);
    m_inactiveIcon->setVisible(!active);
    m_subtitle->setText(subtitle());
    m_activate->setVisible(!active);
    m_activate->setEnabled(!m_busy);
}
