#pragma once

#include <chrono>
#include <functional>
#include <memory>

/**
 * A repeating timer, the seam through which periodic work (the workspace's 15-second check) is driven:
 * production code uses DeliveryPeriodicTimer::create() (a QTimer on the UI thread), tests a timer they
 * fire by hand.
 */
class DeliveryPeriodicTimer {
public:
    virtual ~DeliveryPeriodicTimer() = default;

    // (Re)starts: onTick runs every interval until stop() or destruction.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    static std::unique_ptr<DeliveryPeriodicTimer> create();
};
