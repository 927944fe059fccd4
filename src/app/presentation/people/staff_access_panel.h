#pragma once

#include "application/delivery_people.h"
#include "domain/people/delivery_invitation_rules.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryProgressLine;
class DeliveryWorkspace;
class QLabel;
class QToolButton;
class QVBoxLayout;
class StaffInvitesSection;

/** "Supervision de la boutique": who may follow the scope's shop as Manager or Supervisor, and the
 *  shop's staff invitations below. Usable only with the scope's can_assign; otherwise only the owner-only
 *  text shows.
 *
 *  The host calls setScope with the current scope on every notification of its controller: the panel
 *  updates in place, and only another workspace, store or can_assign (its key) bumps the generation,
 *  empties it and reads again. It reads when first shown, on its refresh button and after each change;
 *  answers for an older generation or a closed panel are dropped. Object name "staff-access-panel". */
class StaffAccessPanel : public QWidget {
    Q_OBJECT

public:
    StaffAccessPanel(DeliveryWorkspace* workspace, QWidget* parent = nullptr);
    ~StaffAccessPanel() override;

    void setScope(const Record& scope);
    const Record& scope() const { return m_scope; }
    bool isAllowed() const { return m_key.allowed; }
    bool isBusy() const { return m_busy; }
    int generation() const { return m_generation; }
    const Records& members() const { return m_rows; }
    std::optional<QString> message() const { return m_message; }

    QLabel* ownerOnlyLabel() const { return m_ownerOnly; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QToolButton* refreshButton() const { return m_refresh; }
    // One card per member shown, in the list's order (object name "staff-member-card"): a QAbstractButton
    // whose text is its action and whose painted action area opens the access dialog; it carries what it
    // paints in its "label", "roleLine" and "deposits" properties.
    QList<QWidget*> memberCards() const { return m_cards.mid(0, m_rows.size()); }
    StaffInvitesSection* invitesSection() const { return m_invites; }

    // Reads the members again (nothing while busy or not allowed).
    QCoro::Task<> load();
    // Opens the access dialog for a member row as shown, then saves what it answers.
    QCoro::Task<> configure(Record member);

protected:
    void showEvent(QShowEvent* event) override;

private:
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

    QLabel* m_ownerOnly;
    QWidget* m_body;
    QToolButton* m_refresh;
    DeliveryProgressLine* m_progress;
    QLabel* m_messageLabel;
    QLabel* m_empty;
    QWidget* m_cardBox;
    QVBoxLayout* m_cardColumn;
    QList<QWidget*> m_cards;
    StaffInvitesSection* m_invites;
};
