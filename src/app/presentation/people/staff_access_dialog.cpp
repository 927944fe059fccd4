/*
 * Edits one member's access to a shop and closes with the resulting DeliveryStaffAccessChange, or
 * with nothing. The form state (role, cash right, access on or off) starts from the member record
 * through deliveryStaffAccessInitial. Each user action goes through a domain rule
 * (deliveryStaffAccessWithRole, Switchable, Confirmable) and then calls render(), which pushes the
 * form back into the widgets. confirm() closes only when the rule allows it.
 */
#include "presentation/people/staff_access_dialog.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_switch.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/people/staff_role_fields.h"
#include "presentation/theme/delivery_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int marginX = 24;
} // namespace

StaffAccessDialog::StaffAccessDialog(Record member, QString shopName, QWidget* parent)
    : DeliveryDialogOf<DeliveryStaffAccessChange>(parent)
    , m_member(std::move(member))
    , m_form(deliveryStaffAccessInitial(m_member)) {
    setObjectName(u"staff-access-dialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(contentWidth + 2 * marginX);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(marginX, 20, marginX, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(u"Accès à cette boutique"_s, this);
    title->setObjectName(u"dialogTitle"_s);
    DeliveryTheme::styleText(title, DeliveryTextStyle::titleLarge);
    layout->addWidget(title);

    layout->addWidget(deliveryTextLabel(u"staff-access-member"_s, DeliveryTextStyle::titleSmall,
                                        DeliveryColorRole::onSurface,
                                        deliveryStaffMemberLines(m_member).label + u" · "_s + shopName));
    m_fields = new StaffRoleFields([this](DeliveryStaffRole role) { chooseRole(role); },
                                   [this](bool on) { setReceiveCash(on); }, this);
    layout->addWidget(m_fields);
    m_access = deliverySwitch(u"staff-access-enabled"_s, u"Accès actif à cette boutique"_s, this);
    // Only user clicks are forwarded; render()'s setChecked does not call setAccess.
    connect(m_access, &QCheckBox::clicked, this, [this](bool checked) { setAccess(checked); });
    layout->addWidget(m_access);
    m_ineligible = deliveryTextLabel(
        u"staff-access-ineligible"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::error,
        u"Ce profil ne remplit plus les conditions d’activation. Vous pouvez retirer "
        u"son accès existant."_s);
    // Shown whenever the record's "eligible" is not true, and fixed for the dialog's lifetime.
    m_ineligible->setVisible(!isTrue(m_member, u"eligible"));
    layout->addWidget(m_ineligible);
    layout->addWidget(deliveryTextLabel(
        u"staff-access-note"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"Le rôle exige une équipe Pendrova active compatible. Aucun rôle propriétaire ni accès à une autre "
        u"boutique n’est accordé. Ce changement sera audité."_s));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s, this);
    m_cancel->setObjectName(u"staff-access-cancel"_s);
    // Cancel closes without a change value.
    connect(m_cancel, &QPushButton::clicked, this, &DeliveryDialog::dismiss);
    actions->addWidget(m_cancel);
    m_confirm = new DeliveryButton(DeliveryButton::Variant::filled, u"Confirmer pour cette boutique"_s, this);
    m_confirm->setObjectName(u"staff-access-confirm"_s);
    connect(m_confirm, &QPushButton::clicked, this, &StaffAccessDialog::confirm);
    actions->addWidget(m_confirm);
    layout->addSpacing(6);
    layout->addLayout(actions);
    render();
}

StaffAccessDialog::~StaffAccessDialog() = default;

void StaffAccessDialog::chooseRole(DeliveryStaffRole role) {
    // The domain helper returns the whole new form for the chosen role rather than the dialog
    // editing fields itself.
    m_form = deliveryStaffAccessWithRole(m_form, role);
    render();
}

void StaffAccessDialog::setReceiveCash(bool receiveCash) {
    // The cash right survives only for a Manager: true with another role is stored as false.
    m_form.receiveCash = receiveCash && m_form.role == DeliveryStaffRole::manager;
    render();
}

void StaffAccessDialog::setAccess(bool access) {
    // When switching is not allowed the request is dropped, and render() puts the switch back to
    // the stored value.
    if (deliveryStaffAccessSwitchable(m_member, m_form))
        m_form.access = access;
    render();
}

void StaffAccessDialog::confirm() {
    // Nothing happens when the rule refuses, so the dialog stays open.
    if (deliveryStaffAccessConfirmable(m_member, m_form))
        done(deliveryStaffAccessChange(m_form));
}

void StaffAccessDialog::render() {
    // The member's current team role comes from "team_role_key", and eligibility decides whether
    // the role fields are editable.
    m_fields->setState(m_form.role, deliveryStaffRoleOf(m_member.value(u"team_role_key")), m_form.receiveCash,
                       isTrue(m_member, u"eligible"));
    m_access->setChecked(m_form.access);
    m_access->setEnabled(deliveryStaffAccessSwitchable(m_member, m_form));
    m_confirm->setEnabled(deliveryStaffAccessConfirmable(m_member, m_form));
}

QSize StaffAccessDialog::sizeHint() const {
    // The height is measured by the layout at the same fixed width of 440 + 2 × 24 = 488.
    return {contentWidth + 2 * marginX, layout()->heightForWidth(contentWidth + 2 * marginX)};
}
