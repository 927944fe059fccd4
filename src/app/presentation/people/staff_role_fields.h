#pragma once

#include "domain/people/delivery_staff_access.h"

#include <QWidget>
#include <functional>
#include <optional>

class GlassDropdownField;
class QCheckBox;
class QLabel;

/** The role part of the access dialog: the drop-down "Fonction dans cette boutique" (object name
 *  "staff-role"; with a known team role only that entry can be picked; changeable only for an eligible
 *  member), the role's description, and the switch "Recevoir les dépôts" ("staff-receive-cash"), on only
 *  for a Manager with receive cash and changeable only for an eligible Manager. Controlled: the callbacks
 *  report the user's choices and the owner sets the new state. */
class StaffRoleFields : public QWidget {
    Q_OBJECT

public:
    using RoleCallback = std::function<void(DeliveryStaffRole)>;
    using CashCallback = std::function<void(bool)>;

    StaffRoleFields(RoleCallback onRole, CashCallback onReceiveCash, QWidget* parent = nullptr);
    ~StaffRoleFields() override;

    void setState(DeliveryStaffRole role, std::optional<DeliveryStaffRole> teamRole, bool receiveCash,
                  bool eligible);

    GlassDropdownField* roleField() const { return m_role; }
    QCheckBox* receiveCashSwitch() const { return m_cash; }
    QString descriptionText() const;
    QString receiveCashLine() const;

private:
    RoleCallback m_onRole;
    CashCallback m_onReceiveCash;
    GlassDropdownField* m_role;
    QLabel* m_description;
    QCheckBox* m_cash;
    QLabel* m_cashLine;
};
