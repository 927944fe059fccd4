#pragma once

#include <QString>
#include <memory>

// Why one startup attempt failed. Failures are shared, immutable values compared by identity: the two
// configuration refusals are fixed instances, so the same refusal on consecutive attempts is the same
// value and is logged once, while every time-out or client failure is a new value.
struct DeliveryStartupFailure {
    enum class Kind {
        timeout,         // the total time limit of the configuration request expired
        networkClient,   // connection, name resolution, TLS or closed connection
        platformPlugin,  // a platform service is not available
        platformStorage, // a platform service call failed (the backend client's session store)
        format,          // a document that does not have the expected form; message says which
        other,           // anything else: JSON of the wrong shape, a value of the wrong type
    };

    Kind kind = Kind::other;
    QString message;
};

using DeliveryStartupFailurePtr = std::shared_ptr<const DeliveryStartupFailure>;

// A new failure value (a distinct identity on every call).
DeliveryStartupFailurePtr deliveryStartupFailure(DeliveryStartupFailure::Kind kind, QString message = {});

// The fixed failure values of the configuration checks.
const DeliveryStartupFailurePtr& runtimeConfigUnavailableFailure(); // status other than 200
const DeliveryStartupFailurePtr& runtimeConfigInvalidFailure();     // another backend, no key, key not public
