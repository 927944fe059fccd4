/*
 * Drives the invitation joining page: load() reads the invitation once and accept() submits the
 * user's names, both reporting through changed() and the busy flag. Each call copies the reader
 * pointer and takes a QPointer to itself before awaiting, swallows every exception, and returns
 * without touching members if the object was destroyed during the wait.
 */
#include "application/delivery_invitation_join.h"

#include "data/delivery_invitation_reader.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QString DeliveryInvitationJoin::unreadableMessage() {
    return u"Invitation inaccessible. Connectez-vous avec l’adresse invitée et vérifiez sa validité."_s;
}

QString DeliveryInvitationJoin::refusedMessage() {
    return u"Adhésion refusée. Un compte déjà propriétaire ou doté d’autres accès doit être affecté par son "
           u"propriétaire de workspace, sans conversion automatique."_s;
}

DeliveryInvitationJoin::DeliveryInvitationJoin(std::shared_ptr<DeliveryInvitationReader> reader,
                                               QString token, QString firstName, QString lastName,
                                               QObject* parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_token(std::move(token))
    , m_firstName(std::move(firstName))
    , m_lastName(std::move(lastName)) {}

DeliveryInvitationJoin::~DeliveryInvitationJoin() = default;

bool DeliveryInvitationJoin::isAccepted() const {
    return m_invitation && textOf(*m_invitation, u"status") == u"accepted";
}

QCoro::Task<> DeliveryInvitationJoin::load() {
    // m_loadStarted turns later calls into no-ops; since m_busy starts true and only load() or
    // accept() clears it, accept() does nothing until the first read has ended.
    if (m_loadStarted)
        co_return;
    m_loadStarted = true;
    const QPointer<DeliveryInvitationJoin> self(this);
    // The reader outlives this object for the call's length.
    const std::shared_ptr<DeliveryInvitationReader> reader = m_reader;
    std::optional<Record> answer;
    try {
        if (reader) {
            auto reading = reader->read(m_token);
            answer = co_await std::move(reading);
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    if (answer)
        m_invitation = std::move(answer);
    else
        m_error = unreadableMessage();
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> DeliveryInvitationJoin::accept(QString firstName, QString lastName) {
    if (m_busy)
        co_return;
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    if (first.isEmpty() || last.isEmpty())
        co_return;
    const QPointer<DeliveryInvitationJoin> self(this);
    const std::shared_ptr<DeliveryInvitationReader> reader = m_reader;
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    bool ok = false;
    try {
        if (reader) {
            auto accepting = reader->accept(m_token, first, last);
            co_await std::move(accepting);
            ok = true;
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        Q_EMIT joined();
        // A slot connected to joined() may delete this object, so the pointer is checked again
        // before any member is written.
        if (!self)
            co_return;
    } else {
        m_error = refusedMessage();
    }
    m_busy = false;
    Q_EMIT changed();
}
