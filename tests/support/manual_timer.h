#pragma once

// The controller's periodic timer, fired by the test instead of every 15 seconds. A timer made
// without shared state never fires: the test drives every refresh itself.

#include "application/delivery_periodic_timer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class ManualTimer : public DeliveryPeriodicTimer {
public:
    struct Shared {
        std::function<void()> onTick;
        std::chrono::milliseconds interval{0};
    };
    ManualTimer()
        : m_shared(std::make_shared<Shared>()) {}
    explicit ManualTimer(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        m_shared->interval = interval;
        m_shared->onTick = std::move(onTick);
    }
    void stop() override { m_shared->onTick = {}; }
    bool isRunning() const override { return bool(m_shared->onTick); }

private:
    std::shared_ptr<Shared> m_shared;
};
