#pragma once

#include "domain/startup/delivery_startup_failure.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

class DeliveryStartupDiagnostics;

/**
 * The state behind the startup screen: the current initialisation attempt and its outcome. The first
 * attempt starts with the state; `retry` starts the next one. A failure stays the known outcome while
 * a retry runs, so the recovery screen does not flicker back to the progress indicator; it is replaced
 * by the new failure or by success when the attempt ends. Every failure is passed to the diagnostics.
 */
class DeliveryStartupState : public QObject {
    Q_OBJECT
public:
    using Attempt = std::function<QCoro::Task<DeliveryStartupFailurePtr>()>;

    enum class Phase {
        running,   // no outcome known yet
        failed,    // a failure is known (a retry may be running)
        succeeded, // the backend client is ready
    };

    DeliveryStartupState(Attempt attempt, DeliveryStartupDiagnostics& diagnostics, QObject* parent = nullptr);

    Phase phase() const;
    const DeliveryStartupFailurePtr& failure() const { return m_failure; }
    bool isAttemptRunning() const { return m_running; }

    // Starts a new attempt after a failure. Ignored while an attempt runs (it is the current one and its
    // outcome will be shown) and after success.
    void retry();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run();

    Attempt m_attempt;
    DeliveryStartupDiagnostics& m_diagnostics;
    DeliveryStartupFailurePtr m_failure;
    bool m_running = false;
    bool m_succeeded = false;
};
