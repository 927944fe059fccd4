/*
 * Builds the role section of the access dialog as a controlled widget. The constructor lays out
 * four parts: the role drop-down, its description label, the cash switch and its explanatory line.
 * It then calls setState once with a supervisor default. Each later change comes from the owner
 * through setState, which rebuilds the drop-down entries, installs or clears the role callback,
 * and recomputes the texts and the switch. User choices only travel outward through the two
 * callbacks; nothing here feeds them back into setState.
 */
#include "presentation/people/staff_role_fields.h"

#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_switch.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StaffRoleFields::StaffRoleFields(RoleCallback onRole, CashCallback onReceiveCash, QWidget* parent)
    : QWidget(parent)
    , m_onRole(std::move(onRole))
    , m_onReceiveCash(std::move(onReceiveCash))
    , m_role(new GlassDropdownField(this))
    , m_description(deliveryTextLabel(u"staff-role-description"_s, DeliveryTextStyle::bodySmall,
                                      DeliveryColorRole::onSurfaceVariant))
    , m_cash(deliverySwitch(u"staff-receive-cash"_s, u"Recevoir les dépôts"_s, this))
    , m_cashLine(deliverySwitchLine(m_cash, {})) {
    setObjectName(u"staff-role-fields"_s);
    m_role->setObjectName(u"staff-role"_s);
    m_role->setDecoration(DeliveryFieldDecoration{.label = u"Fonction dans cette boutique"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new DeliveryFormField(m_role, this));
    layout->addWidget(m_description);
    layout->addSpacing(6);
    layout->addWidget(m_cash);
    layout->addWidget(m_cashLine);
    // Clicks only: setState also sets the box, which must not report back.
    connect(m_cash, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_onReceiveCash)
            m_onReceiveCash(checked);
    });
    // Starting state is supervisor, no team role, cash off and not eligible. So the drop-down has
    // no change callback and the switch stays disabled until the owner calls setState.
    setState(DeliveryStaffRole::supervisor, std::nullopt, false, false);
}

StaffRoleFields::~StaffRoleFields() = default;

void StaffRoleFields::setState(DeliveryStaffRole role, std::optional<DeliveryStaffRole> teamRole,
                               bool receiveCash, bool eligible) {
    QList<GlassDropdownEntry> entries;
    // Both entries are always listed. With a team role, only the matching entry stays enabled;
    // e.g. teamRole = manager leaves the supervisor entry greyed out. With no team role, both are
    // enabled.
    for (const DeliveryStaffRole each : {DeliveryStaffRole::manager, DeliveryStaffRole::supervisor})
        entries.append(GlassDropdownEntry{.value = int(each),
                                          .text = deliveryStaffRoleLabel(each),
                                          .enabled = !teamRole || *teamRole == each});
    m_role->setEntries(entries);
    m_role->setValue(int(role));
    // The callback is replaced on every call, so the latest eligibility decides whether a pick is
    // reported. An ineligible member gets an empty callback, and changes go nowhere.
    if (eligible)
        m_role->setChangeCallback([this](const QVariant& value) {
            if (m_onRole)
                m_onRole(value.toInt() == int(DeliveryStaffRole::manager) ? DeliveryStaffRole::manager
                                                                          : DeliveryStaffRole::supervisor);
        });
    else
        m_role->setChangeCallback({});

    // The role passed in, not the drop-down's current value, picks the texts and the switch state.
    const bool manager = role == DeliveryStaffRole::manager;
    m_description->setText(
        manager ? u"Suit les commandes et les montants, organise les livraisons et traite les incidents. La "
                  u"réception des dépôts reste une option séparée."_s
                : u"Consulte toutes les commandes et leurs montants pour cette boutique, par livreur et par "
                  u"état, et confirme les dépôts reçus des livreurs."_s);
    // The switch can be on only for a manager with receive cash. For example, (supervisor,
    // receiveCash = true) still shows it off and disabled.
    m_cash->setChecked(manager && receiveCash);
    m_cash->setEnabled(eligible && manager);
    m_cashLine->setText(
        manager ? u"Autorise la confirmation des espèces réellement reçues. Désactivé par défaut."_s
                : u"La supervision reste en lecture seule, même pour les montants."_s);
}

QString StaffRoleFields::descriptionText() const {
    return m_description->text();
}

QString StaffRoleFields::receiveCashLine() const {
    return m_cashLine->text();
}
