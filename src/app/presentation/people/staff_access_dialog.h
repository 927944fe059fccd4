#pragma once

#include "domain/people/delivery_staff_access.h"
#include "domain/records/record.h"
#include "presentation/shell/delivery_dialog.h"

class DeliveryButton;
class QCheckBox;
class QLabel;
class StaffRoleFields;

/** "Accès à cette boutique": grants, changes or withdraws one member's access to the shop. Ends with the
 *  change ("Confirmer pour cette boutique", enabled for a withdrawal or for an eligible member given his
 *  team's role) or with nothing ("Annuler"). Object name "staff-access-dialog". */
class StaffAccessDialog : public DeliveryDialogOf<DeliveryStaffAccessChange> {
    Q_OBJECT

public:
    static constexpr int contentWidth = 440;

    StaffAccessDialog(Record member, QString shopName, QWidget* parent = nullptr);
    ~StaffAccessDialog() override;

    const DeliveryStaffAccessForm& form() const { return m_form; }
    StaffRoleFields* roleFields() const { return m_fields; }
    QCheckBox* accessSwitch() const { return m_access; }
    // Shown only for a member who is no longer eligible.
    QLabel* ineligibleLabel() const { return m_ineligible; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* confirmButton() const { return m_confirm; }

    void chooseRole(DeliveryStaffRole role);
    void setReceiveCash(bool receiveCash);
    void setAccess(bool access);
    // Closes with the change when it may.
    void confirm();

    QSize sizeHint() const override;

private:
    void render();

    Record m_member;
    DeliveryStaffAccessForm m_form;
    StaffRoleFields* m_fields;
    QCheckBox* m_access;
    QLabel* m_ineligible;
    DeliveryButton* m_cancel;
    DeliveryButton* m_confirm;
};
