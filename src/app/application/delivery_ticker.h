#pragma once

#include <functional>
#include <memory>

class QTimer;

/** A repeating one-second tick, the seam through which timed state (the login cooldown) is driven:
 *  production code uses `DeliveryTicker::create()` (a QTimer), tests a ticker they fire by hand. */
class DeliveryTicker {
public:
    virtual ~DeliveryTicker() = default;

    // (Re)starts ticking: `onTick` runs once per second until stop(). A running ticker restarts
    // from zero with the new callback.
    virtual void start(std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // A ticker on a QTimer of one second.
    static std::unique_ptr<DeliveryTicker> create();
};
