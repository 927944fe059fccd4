#pragma once

#include "domain/startup/delivery_startup_failure.h"

#include <QString>
#include <functional>

// Writes the one diagnostic line of the program, "trevando_startup_failure:<category>", once per
// failure value. The line never carries anything but the category: no URL, no key, no message.
class DeliveryStartupDiagnostics {
public:
    using Sink = std::function<void(const QString& line)>;

    // The process-wide instance; its lines go to standard output.
    static DeliveryStartupDiagnostics& instance();

    explicit DeliveryStartupDiagnostics(Sink sink);

    // Logs the failure unless it is the very value logged last.
    void record(const DeliveryStartupFailurePtr& failure);

    static QString category(const DeliveryStartupFailure& failure);

private:
    Sink m_sink;
    // Held, not just compared by address, so that a freed value's address cannot come back as "the same".
    DeliveryStartupFailurePtr m_last;
};
