#pragma once

#include "domain/records/record.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class DeliveryInvitationReader;

/**
 * The state of the joining page for one invitation token: the invitation once read, the error line
 * and the busy flag (true from creation until the first read has ended, and while accepting). The
 * names the page starts with come from the signed-in user's profile.
 *
 * Failures of either call are not told apart: each call has one message. A refused acceptance keeps
 * the invitation; the names stay with the page. Answers that arrive after the controller is gone are
 * dropped, and no exception leaves load() or accept().
 */
class DeliveryInvitationJoin : public QObject {
    Q_OBJECT

public:
    static constexpr int maximumNameLength = 120;
    static QString unreadableMessage();
    static QString refusedMessage();

    DeliveryInvitationJoin(std::shared_ptr<DeliveryInvitationReader> reader, QString token,
                           QString firstName = {}, QString lastName = {}, QObject* parent = nullptr);
    ~DeliveryInvitationJoin() override;

    // The profile's names, to prefill the inputs.
    const QString& firstName() const { return m_firstName; }
    const QString& lastName() const { return m_lastName; }

    const std::optional<Record>& invitation() const { return m_invitation; }
    // The invitation says this user has already joined.
    bool isAccepted() const;
    const QString& error() const { return m_error; }
    bool isBusy() const { return m_busy; }

    // Reads the invitation (once, at the page's creation).
    QCoro::Task<> load();
    // Accepts with the trimmed names: nothing at all while busy or when either is blank; joined() on
    // success, the refusal message otherwise.
    QCoro::Task<> accept(QString firstName, QString lastName);

Q_SIGNALS:
    void changed();
    // The acceptance succeeded: the page is done.
    void joined();

private:
    std::shared_ptr<DeliveryInvitationReader> m_reader;
    QString m_token;
    QString m_firstName;
    QString m_lastName;
    std::optional<Record> m_invitation;
    QString m_error;
    bool m_busy = true;
    bool m_loadStarted = false;
};
