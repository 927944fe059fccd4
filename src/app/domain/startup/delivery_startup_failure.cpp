/*
 * Creates failure values and keeps the two configuration refusals as function-local statics. Every
 * call to either refusal function returns the same shared pointer, so the diagnostics treat it as
 * one value.
 */
#include "domain/startup/delivery_startup_failure.h"

using namespace Qt::StringLiterals;

DeliveryStartupFailurePtr deliveryStartupFailure(DeliveryStartupFailure::Kind kind, QString message) {
    // make_shared makes a new allocation, and so a new identity, on every call.
    return std::make_shared<const DeliveryStartupFailure>(DeliveryStartupFailure{kind, std::move(message)});
}

const DeliveryStartupFailurePtr& runtimeConfigUnavailableFailure() {
    static const DeliveryStartupFailurePtr failure =
        deliveryStartupFailure(DeliveryStartupFailure::Kind::format, u"runtime_config_unavailable"_s);
    return failure;
}

const DeliveryStartupFailurePtr& runtimeConfigInvalidFailure() {
    static const DeliveryStartupFailurePtr failure =
        deliveryStartupFailure(DeliveryStartupFailure::Kind::format, u"runtime_config_invalid"_s);
    return failure;
}
