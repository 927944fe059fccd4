/*
 * A controlled role picker for invitations: it shows whatever state its owner passes to setState
 * and reports user choices only through the two callbacks. The drop-down entries come from
 * deliveryInvitationRoles, each stored as its int value so a pick maps back to a role. setState
 * sets the shown role, team and description, shows the cash switch only for a Manager, and
 * connects or cuts the drop-down's change callback according to `enabled`.
 */
#include "presentation/people/delivery_invitation_role_fields.h"

#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_switch.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryInvitationRoleFields::DeliveryInvitationRoleFields(RoleCallback onRole, CashCallback onReceiveCash,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_onRole(std::move(onRole))
    , m_onReceiveCash(std::move(onReceiveCash))
    , m_role(new GlassDropdownField(this))
    , m_team(deliveryTextLabel(u"invitation-role-team"_s, DeliveryTextStyle::labelLarge,
                               DeliveryColorRole::onSurface))
    , m_description(deliveryTextLabel(u"invitation-role-description"_s, DeliveryTextStyle::bodySmall,
                                      DeliveryColorRole::onSurfaceVariant))
    , m_cash(deliverySwitch(u"invitation-receive-cash"_s, u"Recevoir les dépôts"_s, this))
    , m_cashLine(deliverySwitchLine(
          m_cash, u"Autorise la confirmation des espèces réellement reçues. Désactivé par défaut."_s)) {
    setObjectName(u"invitation-role-fields"_s);
    m_role->setObjectName(u"invitation-role"_s);
    m_role->setDecoration(DeliveryFieldDecoration{.label = u"Rôle dans cette boutique"_s});
    QList<GlassDropdownEntry> entries;
    for (const DeliveryInvitationRole role : deliveryInvitationRoles())
        entries.append(
            GlassDropdownEntry{.value = int(role), .text = deliveryInvitationRoleText(role).label});
    m_role->setEntries(entries);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new DeliveryFormField(m_role, this));
    layout->addWidget(m_team);
    layout->addWidget(m_description);
    layout->addWidget(m_cash);
    layout->addWidget(m_cashLine);
    // QCheckBox::clicked fires on user clicks, not on setChecked, so setState's own updates are
    // not echoed back to the owner.
    connect(m_cash, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_onReceiveCash)
            m_onReceiveCash(checked);
    });
    // Starts on Supervisor, editable, until the owner's first setState.
    setState(DeliveryInvitationRole::supervisor, false, true);
}

DeliveryInvitationRoleFields::~DeliveryInvitationRoleFields() = default;

void DeliveryInvitationRoleFields::setState(DeliveryInvitationRole role, bool receiveCash, bool enabled) {
    m_role->setValue(int(role));
    // While disabled, the change callback is removed, so picks never reach the owner.
    if (enabled)
        m_role->setChangeCallback([this](const QVariant& value) {
            const int picked = value.toInt();
            // An int that matches no known role is ignored.
            for (const DeliveryInvitationRole each : deliveryInvitationRoles())
                if (int(each) == picked && m_onRole)
                    m_onRole(each);
        });
    else
        m_role->setChangeCallback({});
    const DeliveryInvitationRoleText text = deliveryInvitationRoleText(role);
    m_team->setText(u"Équipe : "_s + text.team);
    m_description->setText(text.description);
    const bool manager = role == DeliveryInvitationRole::manager;
    m_cash->setVisible(manager);
    m_cashLine->setVisible(manager);
    // The switch reads checked only for a Manager whose state also has receiveCash. Any other role
    // shows unchecked whatever is passed.
    m_cash->setChecked(manager && receiveCash);
    m_cash->setEnabled(enabled);
    // Team and description are greyed with the controls, so a locked form looks locked throughout.
    m_team->setEnabled(enabled);
    m_description->setEnabled(enabled);
}

QString DeliveryInvitationRoleFields::teamText() const {
    return m_team->text();
}

QString DeliveryInvitationRoleFields::descriptionText() const {
    return m_description->text();
}
