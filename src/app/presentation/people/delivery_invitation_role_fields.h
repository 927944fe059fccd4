#pragma once

#include "domain/people/delivery_invitation_rules.h"

#include <QWidget>
#include <functional>

class GlassDropdownField;
class QCheckBox;
class QLabel;

/** The role of an invitation: the drop-down "Rôle dans cette boutique" (object name "invitation-role")
 *  listing "Livreur", "Manager", "Superviseur", "Équipe : " and the role's team, its description, and for
 *  a Manager only the switch "Recevoir les dépôts" ("invitation-receive-cash"). Controlled, like every
 *  field: the callbacks report choices and setState shows the owner's state. */
class DeliveryInvitationRoleFields : public QWidget {
    Q_OBJECT

public:
    using RoleCallback = std::function<void(DeliveryInvitationRole)>;
    using CashCallback = std::function<void(bool)>;

    DeliveryInvitationRoleFields(RoleCallback onRole, CashCallback onReceiveCash, QWidget* parent = nullptr);
    ~DeliveryInvitationRoleFields() override;

    void setState(DeliveryInvitationRole role, bool receiveCash, bool enabled);

    GlassDropdownField* roleField() const { return m_role; }
    QCheckBox* receiveCashSwitch() const { return m_cash; }
    QString teamText() const;
    QString descriptionText() const;

private:
    RoleCallback m_onRole;
    CashCallback m_onReceiveCash;
    GlassDropdownField* m_role;
    QLabel* m_team;
    QLabel* m_description;
    QCheckBox* m_cash;
    QLabel* m_cashLine;
};
