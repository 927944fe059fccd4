#pragma once

#include "domain/startup/delivery_startup_failure.h"

#include <QByteArray>
#include <QString>
#include <variant>

// The runtime configuration the backend hands out at every start: the backend it is meant for and the
// client key. Only a configuration that names the built-in backend and carries a key meant for
// clients is ever accepted.
struct DeliveryConfiguration {
    QString url;
    QString key;

    // True when the key is one meant for clients: a publishable key, or a three-part token whose
    // claims say role "anon". The token's signature is not checked. Never throws.
    static bool isPublicKey(const QString& key);

    // Checks a runtime-configuration response (status and body) against the built-in backend base
    // URL. Gives the accepted configuration, or the failure that ends the startup attempt.
    static std::variant<DeliveryConfiguration, DeliveryStartupFailurePtr>
    accept(int httpStatus, const QByteArray& body, const QString& backendBaseUrl);
};
