/*
 * Implements DeliveryPeriodicTimer with a QTimer that calls the stored callback on each timeout;
 * create() returns this implementation behind the interface.
 */
#include "application/delivery_periodic_timer.h"

#include <QTimer>
#include <utility>

namespace {

class QtPeriodicTimer final : public DeliveryPeriodicTimer {
public:
    QtPeriodicTimer() {
        // The timer is also the connection's context, so the connection ends with this object and
        // the lambda never runs on a destroyed one.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // A copy: the callback may restart or stop this timer.
            const std::function<void()> tick = m_onTick;
            if (tick)
                tick();
        });
    }

    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        // Replacing the callback before restarting means a restart with a new interval also swaps
        // what runs.
        m_onTick = std::move(onTick);
        m_timer.start(interval);
    }
    void stop() override {
        // Stopping also drops the callback, releasing whatever it captured.
        m_timer.stop();
        m_onTick = {};
    }
    bool isRunning() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
};

} // namespace

std::unique_ptr<DeliveryPeriodicTimer> DeliveryPeriodicTimer::create() {
    return std::make_unique<QtPeriodicTimer>();
}
