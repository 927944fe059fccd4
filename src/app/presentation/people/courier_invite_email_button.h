#pragma once

#include "application/delivery_people.h"

#include <QCoroTask>
#include <QWidget>

class DeliveryButton;
class QLabel;

/** "Envoyer l’invitation par e-mail" ("Envoi…" while sending), then the outcome line. Usable once per
 *  display of an invitation: it stays disabled after its press, and nothing is ever resent by itself. */
class CourierInviteEmailButton : public QWidget {
    Q_OBJECT

public:
    CourierInviteEmailButton(DeliveryPeople people, QString workspaceId, QString inviteId,
                             QWidget* parent = nullptr);
    ~CourierInviteEmailButton() override;

    DeliveryButton* button() const { return m_button; }
    bool isUsed() const { return m_used; }
    bool isSending() const { return m_sending; }
    QString outcome() const { return m_outcome; }

    void send();

private:
    QCoro::Task<> run();
    void render();

    DeliveryPeople m_people;
    QString m_workspaceId;
    QString m_inviteId;
    bool m_used = false;
    bool m_sending = false;
    QString m_outcome;
    DeliveryButton* m_button;
    QLabel* m_outcomeLabel;
};
