#pragma once

#include "application/delivery_people.h"
#include "domain/people/delivery_invitation_rules.h"
#include "domain/records/record.h"
#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QPointer>

class DeliveryButton;
class DeliveryInvitationResult;
class DeliveryInvitationRoleFields;
class DeliveryTextField;
class DeliveryWorkspace;
class QLabel;
class QScrollArea;
class QVBoxLayout;

/** "Inviter dans cette boutique": the invited person's address and role, "Créer l’invitation", then the
 *  created invitation once (copy the link, or have it e-mailed). Always starts on Supervisor. It follows
 *  the workspace's current shop while open: another shop or another right to assign resets the form (and
 *  tells a running creation that its answer will not be shown). Ends with whether an invitation was
 *  created ("Annuler" / "Terminer"). Object name "delivery-invitation-dialog". */
class DeliveryInvitationDialog : public DeliveryDialogOf<bool> {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 440;

    // `workspace` gives the backend access and the live scope (its controller's); none leaves the scope
    // to setScope.
    DeliveryInvitationDialog(DeliveryWorkspace* workspace, Record scope, QWidget* parent = nullptr);
    ~DeliveryInvitationDialog() override;

    const DeliveryInvitationForm& form() const { return m_form; }
    const Record& scope() const { return m_scope; }
    DeliveryTextField* emailField() const { return m_email; }
    DeliveryInvitationRoleFields* roleFields() const { return m_roles; }
    QLabel* rightsLabel() const { return m_rights; }
    QLabel* errorLabel() const { return m_error; }
    DeliveryButton* closeButton() const { return m_close; }
    DeliveryButton* createButton() const { return m_create; }
    // Null until an invitation was created (and while the user may not assign).
    DeliveryInvitationResult* resultView() const { return m_resultView; }

    // The scope the dialog works for now: the shop-change rule applies.
    void setScope(const Record& scope);
    void chooseRole(DeliveryInvitationRole role);
    void setReceiveCash(bool receiveCash);
    void create();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QCoro::Task<> run(DeliveryInvitationForm::Creation creation);
    void render();

    DeliveryPeople m_people;
    Record m_scope;
    DeliveryInvitationForm m_form;
    // The answer the result view shows.
    std::optional<Record> m_shownResult;

    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QLabel* m_workspaceLine;
    QLabel* m_storeLine;
    QLabel* m_rights;
    QWidget* m_inputs;
    DeliveryTextField* m_email;
    DeliveryInvitationRoleFields* m_roles;
    QLabel* m_error;
    QVBoxLayout* m_resultSlot;
    DeliveryInvitationResult* m_resultView = nullptr;
    DeliveryButton* m_close;
    DeliveryButton* m_create;
};
