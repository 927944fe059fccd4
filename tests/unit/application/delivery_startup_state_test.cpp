/*
 * Tests the startup state, which runs an attempt as soon as it is built and moves from running to
 * failed or succeeded when the attempt ends. ScriptedAttempts suspends each attempt until the test
 * calls finish with a failure, or with an empty pointer for success. A retry starts a new attempt
 * only while failed and idle, and keeps the old failure shown until the new attempt ends. The
 * diagnostics sink collects one line per new failure, so a repeated identical refusal is logged
 * once but each time-out is logged again.
 */
#include "application/delivery_startup_state.h"
#include "domain/startup/delivery_startup_diagnostics.h"

#include <QSignalSpy>
#include <QStringList>
#include <coroutine>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Phase = DeliveryStartupState::Phase;

namespace {

// Attempts that end when the test says so, with the outcome the test gives.
class ScriptedAttempts {
public:
    // Each call of the returned callable starts one attempt. The lambda captures this, so
    // ScriptedAttempts must outlive every attempt it hands out.
    DeliveryStartupState::Attempt attempt() {
        return [this] { return next(); };
    }

    // Stores the outcome, then resumes the waiting attempt if there is one. The handle is cleared
    // before the resume, because resuming may start a new attempt that stores its own handle.
    void finish(DeliveryStartupFailurePtr failure) {
        m_outcome = std::move(failure);
        if (m_waiter)
            std::exchange(m_waiter, {}).resume();
    }

    int started = 0;

private:
    // An awaiter that is never ready and keeps the caller's handle, so next() stays suspended
    // until finish.
    struct Finished {
        ScriptedAttempts* attempts;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { attempts->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<DeliveryStartupFailurePtr> next() {
        // Counted before suspending: after construction, started is already 1.
        ++started;
        co_await Finished{this};
        // Returns whatever finish stored; an empty pointer means success.
        co_return m_outcome;
    }

    DeliveryStartupFailurePtr m_outcome;
    std::coroutine_handle<> m_waiter;
};

class DeliveryStartupStateTest : public ::testing::Test {
protected:
    QStringList lines;
    // Every diagnostics line lands in lines, in order.
    DeliveryStartupDiagnostics diagnostics{[this](const QString& line) { lines.append(line); }};
    ScriptedAttempts attempts;
};

} // namespace

TEST_F(DeliveryStartupStateTest, RetryKeepsTheFailureUntilTheNewAttemptEnds) {
    DeliveryStartupState state(attempts.attempt(), diagnostics);
    EXPECT_EQ(state.phase(), Phase::running);
    EXPECT_EQ(attempts.started, 1);

    attempts.finish(runtimeConfigInvalidFailure());
    EXPECT_EQ(state.phase(), Phase::failed);
    EXPECT_EQ(state.failure(), runtimeConfigInvalidFailure());

    state.retry();
    EXPECT_EQ(attempts.started, 2);
    EXPECT_TRUE(state.isAttemptRunning());
    EXPECT_EQ(state.phase(), Phase::failed) << "the recovery screen stays during a retry";

    // Pressing again while the retry runs starts nothing more.
    state.retry();
    EXPECT_EQ(attempts.started, 2);

    // The same refusal again: still failed, logged once.
    attempts.finish(runtimeConfigInvalidFailure());
    EXPECT_EQ(state.phase(), Phase::failed);
    // Only one line so far, because the second, identical refusal was not logged again.
    EXPECT_EQ(lines, QStringList{u"trevando_startup_failure:runtime_invalid"_s});

    // A time-out is a new failure each time.
    state.retry();
    attempts.finish(deliveryStartupFailure(DeliveryStartupFailure::Kind::timeout));
    state.retry();
    attempts.finish(deliveryStartupFailure(DeliveryStartupFailure::Kind::timeout));
    EXPECT_EQ(lines, (QStringList{u"trevando_startup_failure:runtime_invalid"_s,
                                  u"trevando_startup_failure:network_timeout"_s,
                                  u"trevando_startup_failure:network_timeout"_s}));

    // Created after the time-outs, so it counts only the last retry's notifications.
    QSignalSpy changed(&state, &DeliveryStartupState::changed);
    state.retry();
    attempts.finish({});
    EXPECT_EQ(state.phase(), Phase::succeeded);
    EXPECT_FALSE(state.failure());
    EXPECT_EQ(changed.size(), 2); // the retry, then the success

    state.retry();
    // Still 5: once succeeded, retry starts nothing.
    EXPECT_EQ(attempts.started, 5) << "no attempt after success";
}

// The state is destroyed while its attempt is suspended. Finishing that attempt afterwards must
// log nothing.
TEST_F(DeliveryStartupStateTest, AnAttemptThatOutlivesTheStateTouchesNothing) {
    auto state = std::make_unique<DeliveryStartupState>(attempts.attempt(), diagnostics);
    state.reset();
    attempts.finish(runtimeConfigUnavailableFailure());
    EXPECT_TRUE(lines.isEmpty());
}
