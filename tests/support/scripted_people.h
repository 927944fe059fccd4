/*
 * Both fakes follow one pattern: a call appends a text tag to calls, then waits in heldWhile while
 * its own hold flag is true. After that it rethrows its error field if one is set, and otherwise
 * returns a copy of its answer field. hold is read by reference at every 5 ms check, so clearing
 * it releases every waiting call as long as the event loop runs. The default created and courier
 * answers carry links whose tokens differ, a for staff and b for couriers.
 */
#pragma once

// The staff repository and the invitation sender answered from a script, for the people screens' tests and
// the gallery: every call is remembered, may be held until released, and answers its scripted value or
// failure.

#include "data/delivery_invitation_sender.h"
#include "data/delivery_staff_repository.h"

#include <QCoroTimer>
#include <QStringList>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace people_test {

// hold is taken by reference so each loop turn sees its current value, and the flag must outlive
// the wait, as a field of the fake that owns it does.
inline QCoro::Task<> heldWhile(const bool& hold) {
    while (hold)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

// A null exception_ptr, the default of each error field, means the call succeeds.
inline void rethrow(const std::exception_ptr& error) {
    if (error)
        std::rethrow_exception(error);
}

// A link of the product's form with a token of one repeated digit.
inline QString invitationLink(char16_t digit) {
    // With digit 'a' the token is sixty-four 'a' characters after the fixed prefix.
    return QString(QStringLiteral("https://trevando.example/join#invite=") + QString(64, QChar(digit)));
}

inline std::exception_ptr failure() {
    return std::make_exception_ptr(std::runtime_error("refused"));
}

class ScriptedStaff final : public DeliveryStaffRepository {
public:
    struct Save {
        Record scope;
        Record member;
        DeliveryStaffAccessChange change;
    };

    bool hold = false;
    QStringList calls;
    Records memberRows;
    std::exception_ptr membersError;
    QList<Save> saves;
    std::exception_ptr saveError;
    Records invitationRows;
    std::exception_ptr invitationsError;
    Record created{{QStringLiteral("link"), invitationLink(u'a')},
                   {QStringLiteral("invite_id"), QStringLiteral("i-new")},
                   {QStringLiteral("source"), QStringLiteral("pendrix_shared")}};
    std::exception_ptr createError;
    Records revoked;
    std::exception_ptr revokeError;

    QCoro::Task<Records> members(Record scope) override {
        // The tag carries the scope's store_id, for example members:s1, and has empty text after
        // the colon when the key is absent.
        calls << QStringLiteral("members:") + scope.value(QStringLiteral("store_id")).toString();
        co_await heldWhile(hold);
        rethrow(membersError);
        const Records rows = memberRows;
        co_return rows;
    }
    QCoro::Task<> save(Record scope, Record member, DeliveryStaffAccessChange change) override {
        calls << QStringLiteral("save");
        // save and revokeInvitation record their arguments before waiting or failing, so a held or
        // refused call is already listed.
        saves << Save{scope, member, change};
        co_await heldWhile(hold);
        rethrow(saveError);
    }
    QCoro::Task<Records> invitations(Record scope) override {
        calls << QStringLiteral("invitations:") + scope.value(QStringLiteral("store_id")).toString();
        co_await heldWhile(hold);
        rethrow(invitationsError);
        const Records rows = invitationRows;
        co_return rows;
    }
    QCoro::Task<Record> createInvitation(Record, QString email, DeliveryStaffRole role,
                                         bool receiveCash) override {
        // The email, the role key and cash or nocash are joined with colons, so one string
        // comparison checks all three arguments.
        calls << QStringLiteral("create:%1:%2:%3")
                     .arg(email, deliveryStaffRoleKey(role),
                          receiveCash ? QStringLiteral("cash") : QStringLiteral("nocash"));
        co_await heldWhile(hold);
        rethrow(createError);
        const Record answer = created;
        co_return answer;
    }
    QCoro::Task<> revokeInvitation(Record, Record invitation) override {
        calls << QStringLiteral("revoke");
        revoked << invitation;
        co_await heldWhile(hold);
        rethrow(revokeError);
    }
};

class ScriptedInvitationSender final : public DeliveryInvitationSender {
public:
    bool hold = false;
    QStringList calls;
    Record courierAnswer{{QStringLiteral("link"), QString(invitationLink(u'b'))},
                         {QStringLiteral("invite_id"), QStringLiteral("i-courier")},
                         {QStringLiteral("source"), QStringLiteral("trevando_courier")}};
    std::exception_ptr createError;
    // By default the email is accepted with status 200 and accepted set to true.
    DeliveryInvitationEmailAnswer emailAnswer{200, QJsonObject{{QStringLiteral("accepted"), true}}};
    std::exception_ptr emailError;

    QCoro::Task<Record> createCourierInvitation(Record, QString email) override {
        calls << QStringLiteral("courier:") + email;
        co_await heldWhile(hold);
        rethrow(createError);
        const Record answer = courierAnswer;
        co_return answer;
    }
    QCoro::Task<DeliveryInvitationEmailAnswer> sendInvitationEmail(QString workspaceId, QString inviteId,
                                                                   QString) override {
        calls << QStringLiteral("email:%1:%2").arg(workspaceId, inviteId);
        co_await heldWhile(hold);
        rethrow(emailError);
        const DeliveryInvitationEmailAnswer answer = emailAnswer;
        co_return answer;
    }
};

} // namespace people_test
