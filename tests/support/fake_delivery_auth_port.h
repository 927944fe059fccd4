#pragma once

// A scripted stand-in for the auth operations of the sign-in screens, and a cooldown ticker fired
// by hand; shared by the unit tests of the login rules and the widget tests of the screens.

#include "application/delivery_ticker.h"
#include "backend/backend_error.h"
#include "data/delivery_auth_port.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace auth_test {

using namespace Qt::StringLiterals;

// Holds operations of the fake port until released.
struct Latch {
    bool open = false;
    std::coroutine_handle<> waiter;

    void release() {
        open = true;
        if (auto handle = std::exchange(waiter, nullptr))
            handle.resume();
    }
    auto operator co_await() {
        struct Awaiter {
            Latch& latch;
            bool await_ready() const noexcept { return latch.open; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { latch.waiter = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
};

struct Call {
    QString operation;
    QStringList arguments;
    bool operator==(const Call&) const = default;
};

inline void PrintTo(const Call& call, std::ostream* out) {
    *out << call.operation.toStdString() << '(' << call.arguments.join(u", "_s).toStdString() << ')';
}

// An auth service that records every call and answers as scripted: success, an AuthError, or a
// failure to reach it; optionally only once released.
class FakeAuthPort final : public DeliveryAuthPort {
public:
    QList<Call> calls;
    std::optional<AuthError> refusal;
    bool unreachable = false;
    bool signUpSignsIn = false;
    // The password guard answers this, or fails when guardFails is set; never held.
    QJsonValue guardAnswer;
    bool guardFails = false;
    std::shared_ptr<Latch> hold;

    QCoro::Task<> password(QString email, QString password) override {
        calls.append({u"password"_s, {email, password}});
        co_await finish();
    }
    QCoro::Task<> requestCode(QString email) override {
        calls.append({u"requestCode"_s, {email}});
        co_await finish();
    }
    QCoro::Task<bool> create(QString email, QString password, QString firstName, QString lastName) override {
        calls.append({u"create"_s, {email, password, firstName, lastName}});
        co_await finish();
        co_return signUpSignsIn;
    }
    QCoro::Task<> recover(QString email) override {
        calls.append({u"recover"_s, {email}});
        co_await finish();
    }
    QCoro::Task<> verify(QString email, QString code, OtpType type) override {
        const QString kind = type == OtpType::email    ? u"email"_s
                             : type == OtpType::signup ? u"signup"_s
                                                       : u"recovery"_s;
        calls.append({u"verify"_s, {email, code, kind}});
        co_await finish();
    }
    QCoro::Task<QJsonValue> passwordGuard(QString email) override {
        calls.append({u"passwordGuard"_s, {email}});
        if (guardFails)
            throw TimeoutError();
        co_return guardAnswer;
    }
    QCoro::Task<> changePassword(QString password) override {
        calls.append({u"changePassword"_s, {password}});
        co_await finish();
    }

private:
    QCoro::Task<> finish() {
        if (std::shared_ptr<Latch> latch = hold)
            co_await *latch;
        if (refusal)
            throw *refusal;
        if (unreachable)
            throw TimeoutError();
    }
};

// A cooldown ticker fired by hand.
class ManualTicker final : public DeliveryTicker {
public:
    void start(std::function<void()> onTick) override {
        m_onTick = std::move(onTick);
        ++starts;
    }
    void stop() override { m_onTick = nullptr; }
    bool isRunning() const override { return bool(m_onTick); }
    void fire() {
        if (const std::function<void()> callback = m_onTick)
            callback();
    }
    int starts = 0;

private:
    std::function<void()> m_onTick;
};

} // namespace auth_test
