#pragma once

#include "application/delivery_people.h"
#include "domain/people/delivery_invitation_rules.h"
#include "domain/records/record.h"
#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryButton;
class DeliveryProgressLine;
class DeliveryWorkspace;
class QLabel;
class QToolButton;
class QVBoxLayout;

class DeliveryConfirmDialog;

// "Révoquer cette invitation ?" for the scope's shop: answers true on "Révoquer", false on "Annuler".
DeliveryConfirmDialog* newStaffRevokeDialog(const QString& storeName);

/** The staff invitations of a shop, under the staff access panel: "Inviter un membre" opens the
 *  invitation dialog, each waiting invitation can be revoked. Shown and usable only with can_assign.
 *  Reads when first shown, after the invitation dialog closes and after a revocation; a new shop or right
 *  (another key) drops what was shown and anything in flight. */
class StaffInvitesSection : public QWidget {
    Q_OBJECT

public:
    StaffInvitesSection(DeliveryWorkspace* workspace, QWidget* parent = nullptr);
    ~StaffInvitesSection() override;

    void setScope(const Record& scope);
    const Record& scope() const { return m_scope; }
    bool isBusy() const { return m_busy; }
    int generation() const { return m_generation; }
    const Records& invitations() const { return m_rows; }
    std::optional<QString> message() const { return m_message; }
    DeliveryButton* inviteButton() const { return m_invite; }
    // One card per invitation shown, in the list's order (object name "staff-invite-card"; it paints its
    // texts and carries them in its "email" and "line" properties).
    QList<QWidget*> cards() const;
    // The revoke button of a card, or null when the invitation is not waiting.
    QToolButton* revokeButton(qsizetype index) const;

    QCoro::Task<> load();
    QCoro::Task<> invite();
    QCoro::Task<> revoke(Record invitation);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool allowed() const { return m_key.allowed; }
    void render();

    QPointer<DeliveryWorkspace> m_workspace;
    DeliveryPeople m_people;
    Record m_scope;
    DeliveryInvitationScopeKey m_key;
    Records m_rows;
    bool m_busy = false;
    bool m_started = false;
    int m_generation = 0;
    std::optional<QString> m_message;

    DeliveryButton* m_invite;
    DeliveryProgressLine* m_progress;
    QLabel* m_messageLabel;
    QWidget* m_cardBox;
    QVBoxLayout* m_cardColumn;
    QList<QWidget*> m_cards;
};
