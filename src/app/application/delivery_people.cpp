/*
 * Forwards the people screens' calls to the staff repository and the invitation sender. Each
 * method hands copies of its shared pointers to a free coroutine in the anonymous namespace, and
 * those copies live in the coroutine frame, so the services outlive the call even when the
 * DeliveryPeople that started it is destroyed first. Every coroutine checks its service through
 * required(), so a DeliveryPeople built by default fails with a logic_error instead of
 * dereferencing null. Courier invitations go to the sender; Manager and Supervisor invitations go
 * to the repository.
 */
#include "application/delivery_people.h"

#include "data/delivery_invitation_sender.h"
#include "data/delivery_staff_repository.h"
#include "domain/records/random_identifier.h"

#include <stdexcept>

// Every call is a free coroutine holding its own shared pointers: a DeliveryPeople is often a temporary.
namespace {

// Throws before any backend call is made when the service is absent; otherwise hands back the same
// pointer so the call can chain on it.
template <typename T> const std::shared_ptr<T>& required(const std::shared_ptr<T>& service) {
    if (!service)
        throw std::logic_error("people screens without backend access");
    return service;
}

QCoro::Task<Records> readMembers(std::shared_ptr<DeliveryStaffRepository> staff, Record scope) {
    // The repository's task is kept in a local and awaited inside this coroutine, so the frame,
    // and with it staff, lives until the read completes.
    QCoro::Task<Records> reading = required(staff)->members(std::move(scope));
    Records rows = co_await std::move(reading);
    co_return rows;
}

// Same pattern as readMembers: the access change is passed on as given, and the repository stays
// alive until the save completes.
QCoro::Task<> save(std::shared_ptr<DeliveryStaffRepository> staff, Record scope, Record member,
                   DeliveryStaffAccessChange change) {
    QCoro::Task<> saving = required(staff)->save(std::move(scope), std::move(member), change);
    co_await std::move(saving);
}

QCoro::Task<Records> readInvitations(std::shared_ptr<DeliveryStaffRepository> staff, Record scope) {
    QCoro::Task<Records> reading = required(staff)->invitations(std::move(scope));
    Records rows = co_await std::move(reading);
    co_return rows;
}

QCoro::Task<> revoke(std::shared_ptr<DeliveryStaffRepository> staff, Record scope, Record invitation) {
    QCoro::Task<> revoking = required(staff)->revokeInvitation(std::move(scope), std::move(invitation));
    co_await std::move(revoking);
}

QCoro::Task<DeliveryInvitationEmailAnswer> sendEmail(std::shared_ptr<DeliveryInvitationSender> sender,
                                                     QString workspaceId, QString inviteId) {
    // A new randomIdentifier on every call becomes the send id, so each call asks for a real send
    // rather than a repeat of an earlier one.
    QCoro::Task<DeliveryInvitationEmailAnswer> sending = required(sender)->sendInvitationEmail(
        std::move(workspaceId), std::move(inviteId), randomIdentifier());
    DeliveryInvitationEmailAnswer answer = co_await std::move(sending);
    co_return answer;
}

} // namespace

QCoro::Task<Record> requestDeliveryInvitation(Record scope, QString email, DeliveryInvitationRole role,
                                              bool receiveCash,
                                              std::shared_ptr<DeliveryStaffRepository> staff,
                                              std::shared_ptr<DeliveryInvitationSender> sender) {
    // Courier invitations go to the sender, and receiveCash is not passed there.
    if (role == DeliveryInvitationRole::courier) {
        QCoro::Task<Record> creating =
            required(sender)->createCourierInvitation(std::move(scope), std::move(email));
        Record answer = co_await std::move(creating);
        co_return answer;
    }
    // Any non-courier role other than manager becomes supervisor, and receive cash is passed only
    // for a manager: a supervisor with receiveCash true is created with false.
    const DeliveryStaffRole staffRole =
        role == DeliveryInvitationRole::manager ? DeliveryStaffRole::manager : DeliveryStaffRole::supervisor;
    QCoro::Task<Record> creating =
        required(staff)->createInvitation(std::move(scope), std::move(email), staffRole,
                                          staffRole == DeliveryStaffRole::manager && receiveCash);
    Record answer = co_await std::move(creating);
    co_return answer;
}

DeliveryPeople::DeliveryPeople(std::shared_ptr<DeliveryStaffRepository> staff,
                               std::shared_ptr<DeliveryInvitationSender> sender)
    : m_staff(std::move(staff))
    , m_sender(std::move(sender)) {}

QCoro::Task<Records> DeliveryPeople::members(Record scope) const {
    // The coroutine's task is returned directly; the copy of m_staff it took keeps the repository
    // alive after this object goes.
    return readMembers(m_staff, std::move(scope));
}

QCoro::Task<> DeliveryPeople::saveAccess(Record scope, Record member,
                                         DeliveryStaffAccessChange change) const {
    return save(m_staff, std::move(scope), std::move(member), change);
}

QCoro::Task<Records> DeliveryPeople::invitations(Record scope) const {
    return readInvitations(m_staff, std::move(scope));
}

QCoro::Task<> DeliveryPeople::revokeInvitation(Record scope, Record invitation) const {
    return revoke(m_staff, std::move(scope), std::move(invitation));
}

QCoro::Task<Record> DeliveryPeople::requestInvitation(Record scope, QString email,
                                                      DeliveryInvitationRole role, bool receiveCash) const {
    // Both pointers are passed, since which one is used depends on the role.
    return requestDeliveryInvitation(std::move(scope), std::move(email), role, receiveCash, m_staff,
                                     m_sender);
}

QCoro::Task<DeliveryInvitationEmailAnswer> DeliveryPeople::sendInvitationEmail(QString workspaceId,
                                                                               QString inviteId) const {
    return sendEmail(m_sender, std::move(workspaceId), std::move(inviteId));
}
