#pragma once

#include "domain/startup/delivery_configuration.h"
#include "domain/startup/delivery_startup_failure.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>

class HttpClient;

// Initialises the backend client once the runtime configuration has been accepted. The client of the
// program skips a second initialisation in the same process. Failures are thrown, as the backend
// client throws them.
class DeliveryClientInitializer {
public:
    virtual ~DeliveryClientInitializer() = default;
    virtual QCoro::Task<> initialize(QUrl url, QString key) = 0;
};

/**
 * One startup attempt: fetches the runtime configuration of the built-in backend, checks it and
 * initialises the backend client with it. Nothing of a failed attempt is kept, and the client is not
 * touched unless the configuration was accepted. An attempt that outlives its bootstrap ends as
 * a failure without touching anything.
 */
class DeliveryBootstrap : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::seconds(12)};
    // The document is a handful of short strings; anything much larger is not a configuration.
    static constexpr qint64 maximumBodyBytes = 256 * 1024;

    DeliveryBootstrap(QString backendBaseUrl, HttpClient& http, DeliveryClientInitializer& client,
                      std::chrono::milliseconds timeLimit = defaultTimeLimit, QObject* parent = nullptr);

    QUrl configurationUrl() const;

    // Completes with no failure once the backend client is ready, or with the failure that ended
    // the attempt. Never throws.
    QCoro::Task<DeliveryStartupFailurePtr> initialize();

private:
    QString m_baseUrl;
    HttpClient& m_http;
    DeliveryClientInitializer& m_client;
    std::chrono::milliseconds m_timeLimit;
};
