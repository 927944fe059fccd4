#pragma once

#include <QString>

// What the login screen is doing. The last three wait for a code received by e-mail; emailOtp,
// signup and recovery make the backend send an e-mail and are held back by the cooldown.
enum class DeliveryAuthMode { password, emailOtp, signup, recovery, emailCode, signupCode, recoveryCode };

constexpr bool isDeliveryCodeMode(DeliveryAuthMode mode) {
    return mode == DeliveryAuthMode::emailCode || mode == DeliveryAuthMode::signupCode ||
           mode == DeliveryAuthMode::recoveryCode;
}

constexpr bool isDeliverySendingMode(DeliveryAuthMode mode) {
    return mode == DeliveryAuthMode::emailOtp || mode == DeliveryAuthMode::signup ||
           mode == DeliveryAuthMode::recovery;
}

// The mode's name as written in code ("emailOtp"), for test output and diagnostics.
QString deliveryAuthModeName(DeliveryAuthMode mode);
