#pragma once

#include <QWidget>
#include <functional>

class DeliveryButton;
class DeliveryInvitationJoin;
class DeliveryProgressLine;
class DeliveryTextField;
class DeliveryTopBar;
class QLabel;

/**
 * The joining page "Rejoindre les livreurs" for one invitation: what it opens (workspace and shop),
 * the names to join with (prefilled from the profile), "Accepter cette invitation" — or "Continuer"
 * when this user has already joined —, the error line, "Utiliser un autre compte" and "Quitter cette
 * invitation". In a centred column at most 440 wide; a thin progress line while busy, every control
 * that could start something disabled meanwhile.
 *
 * Takes the controller (and reads the invitation at once). `done` runs when the user is finished
 * (joined, continued, left or went back); `signOut` ends the session.
 */
class JoinCourierPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 440;

    static QString title();

    JoinCourierPage(DeliveryInvitationJoin* join, std::function<void()> signOut, std::function<void()> done,
                    QWidget* parent = nullptr);
    ~JoinCourierPage() override;

    DeliveryInvitationJoin* join() const { return m_join; }
    DeliveryTopBar* topBar() const { return m_bar; }
    DeliveryProgressLine* progressLine() const { return m_progress; }
    QWidget* invitationBox() const { return m_invitationBox; }
    QLabel* workspaceLabel() const { return m_workspace; }
    QLabel* storeLabel() const { return m_store; }
    DeliveryTextField* firstNameField() const { return m_firstName; }
    DeliveryTextField* lastNameField() const { return m_lastName; }
    DeliveryButton* acceptButton() const { return m_accept; }
    DeliveryButton* continueButton() const { return m_continue; }
    QLabel* errorLabel() const { return m_error; }
    DeliveryButton* otherAccountButton() const { return m_otherAccount; }
    DeliveryButton* leaveButton() const { return m_leave; }

private:
    void render();
    void finish();

    DeliveryInvitationJoin* m_join;
    std::function<void()> m_signOut;
    std::function<void()> m_done;
    DeliveryTopBar* m_bar;
    DeliveryProgressLine* m_progress;
    QWidget* m_invitationBox;
    QLabel* m_workspace;
    QLabel* m_store;
    QWidget* m_names;
    DeliveryTextField* m_firstName;
    DeliveryTextField* m_lastName;
    DeliveryButton* m_accept;
    DeliveryButton* m_continue;
    QLabel* m_error;
    DeliveryButton* m_otherAccount;
    DeliveryButton* m_leave;
    bool m_finished = false;
};
