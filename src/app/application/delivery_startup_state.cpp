/*
 * Holds the startup attempt's outcome: the constructor starts the first run and retry() starts
 * later ones. Each finished run stores the failure or sets success, records any failure in the
 * diagnostics and emits changed().
 */
#include "application/delivery_startup_state.h"

#include "domain/startup/delivery_startup_diagnostics.h"

#include <QPointer>

DeliveryStartupState::DeliveryStartupState(Attempt attempt, DeliveryStartupDiagnostics& diagnostics,
                                           QObject* parent)
    : QObject(parent)
    , m_attempt(std::move(attempt))
    , m_diagnostics(diagnostics) {
    run();
}

DeliveryStartupState::Phase DeliveryStartupState::phase() const {
    if (m_succeeded)
        return Phase::succeeded;
    return m_failure ? Phase::failed : Phase::running;
}

void DeliveryStartupState::retry() {
    if (m_running || m_succeeded)
        return;
    run();
    Q_EMIT changed();
}

QCoro::Task<> DeliveryStartupState::run() {
    QPointer self(this);
    m_running = true;
    // The state may be destroyed while this is awaited; the check after it stops before any member
    // is touched.
    DeliveryStartupFailurePtr failure = co_await m_attempt();
    if (!self)
        co_return;
    m_running = false;
    if (failure) {
        m_failure = std::move(failure);
        m_diagnostics.record(m_failure);
    } else {
        m_failure.reset();
        m_succeeded = true;
    }
    Q_EMIT changed();
}
