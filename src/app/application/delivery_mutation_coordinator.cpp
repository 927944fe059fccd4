#include "application/delivery_mutation_coordinator.h"

#include <QTimer>
#include <coroutine>
#include <utility>
#include <vector>

// State shared by the coordinator and the mutations waiting on it, so that a waiting mutation
// outlives the coordinator safely.
struct DeliveryMutationCoordinator::Gate {
    int readsInFlight = 0;
    bool waiting = false;
    bool alive = true;
    std::vector<std::coroutine_handle<>> waiters;

    // Waiters resume from the event loop, after the caller of endRead() has finished.
    void release() {
        std::vector<std::coroutine_handle<>> ready = std::exchange(waiters, {});
        for (const std::coroutine_handle<> handle : ready) {
            QTimer::singleShot(0, [handle] { handle.resume(); });
        }
    }
};

namespace {

struct ReadEnded {
    std::shared_ptr<DeliveryMutationCoordinator::Gate> gate;

    bool await_ready() const noexcept { return !gate->alive || gate->readsInFlight == 0; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace

DeliveryMutationCoordinator::DeliveryMutationCoordinator()
    : m_gate(std::make_shared<Gate>()) {}

DeliveryMutationCoordinator::~DeliveryMutationCoordinator() {
    m_gate->alive = false;
    m_gate->release();
}

void DeliveryMutationCoordinator::beginRead() {
    ++m_gate->readsInFlight;
}

void DeliveryMutationCoordinator::endRead() {
    if (m_gate->readsInFlight == 0) {
        return;
    }
    if (--m_gate->readsInFlight == 0) {
        m_gate->release();
    }
}

bool DeliveryMutationCoordinator::isReading() const {
    return m_gate->readsInFlight > 0;
}

bool DeliveryMutationCoordinator::isWaiting() const {
    return m_gate->waiting;
}

QCoro::Task<bool> DeliveryMutationCoordinator::afterRead(Action action) {
    // Only the shared gate is used from here on: the coordinator may be gone after a suspension.
    const std::shared_ptr<Gate> gate = m_gate;
    if (gate->waiting) {
        co_return false;
    }
    gate->waiting = true;
    while (gate->alive && gate->readsInFlight > 0) {
        ReadEnded ended{gate};
        co_await ended;
    }
    gate->waiting = false;
    if (!gate->alive) {
        co_return false;
    }
    co_await action();
    co_return true;
}
