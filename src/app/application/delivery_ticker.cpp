/*
 * Provides the production ticker: a one-second coarse QTimer whose timeout runs the callback given
 * to start(), which stop() clears.
 */
#include "application/delivery_ticker.h"

#include <QTimer>

namespace {

class TimerTicker final : public DeliveryTicker {
public:
    TimerTicker() {
        m_timer.setInterval(1000);
        m_timer.setTimerType(Qt::CoarseTimer);
        // The timer is the connection's context, so the connection ends with the ticker.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // A copy: the callback may stop or restart this ticker.
            const std::function<void()> callback = m_onTick;
            if (callback)
                callback();
        });
    }

    void start(std::function<void()> onTick) override {
        m_onTick = std::move(onTick);
        // Starting a QTimer that is already active restarts its interval, which gives the restart
        // from zero.
        m_timer.start();
    }
    void stop() override {
        m_timer.stop();
        m_onTick = nullptr;
    }
    bool isRunning() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
};

} // namespace

std::unique_ptr<DeliveryTicker> DeliveryTicker::create() {
    return std::make_unique<TimerTicker>();
}
