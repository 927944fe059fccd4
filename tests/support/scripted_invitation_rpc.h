/*
 * reader wraps a shared script in a DeliveryInvitationReader whose call function sends each named
 * call to answer. answer records the call, sleeps in 5 ms steps while the name is in held, then
 * rethrows the scripted failure or returns the scripted value. When neither is set it returns
 * null. A test removes a name from held to release its waiting calls, and the event loop must run
 * for them to resume.
 */
#pragma once

// The invitation calls of the joining page, scripted: each function answers a set value or throws a set
// error, optionally after being held until released; every call is recorded.

#include "backend/backend_error.h"
#include "data/delivery_invitation_reader.h"

#include <QCoroTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

struct ScriptedInvitationRpc {
    struct Call {
        QString function;
        QJsonObject params;
    };

    QList<Call> calls;
    QHash<QString, QJsonValue> answers;
    QHash<QString, std::exception_ptr> failures;
    QSet<QString> held;

    static QString readFunction() { return QStringLiteral("trevando_invite_read_v1"); }
    static QString acceptFunction() { return QStringLiteral("trevando_invite_accept_v1"); }

    // Counts recorded calls with this exact name; with two reads and one accept recorded,
    // count(readFunction()) gives 2.
    qsizetype count(const QString& function) const {
        qsizetype n = 0;
        for (const Call& call : calls)
            n += call.function == function ? 1 : 0;
        return n;
    }
    // A failure is checked before the answer, so a refused function throws this backend error even
    // when an answer is also set.
    void refuse(const QString& function) {
        failures.insert(function, std::make_exception_ptr(BackendError(
                                      QStringLiteral("P0001"), QStringLiteral("refused"), {}, {}, 400)));
    }

    static std::shared_ptr<DeliveryInvitationReader>
    reader(const std::shared_ptr<ScriptedInvitationRpc>& script) {
        return std::make_shared<DeliveryInvitationReader>(
            [script](QString name, QJsonObject params, std::optional<std::chrono::milliseconds>) {
                return answer(script, std::move(name), std::move(params));
            });
    }

private:
    static QCoro::Task<QJsonValue> answer(std::shared_ptr<ScriptedInvitationRpc> script, QString name,
                                          QJsonObject params) {
        script->calls.append({name, params});
        while (script->held.contains(name)) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await std::move(pause);
        }
        if (std::exception_ptr failure = script->failures.value(name))
            std::rethrow_exception(failure);
        co_return script->answers.value(name, QJsonValue(QJsonValue::Null));
    }
};
