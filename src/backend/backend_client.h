#pragma once

#include "backend/auth_client.h"
#include "backend/database_client.h"
#include "backend/functions_client.h"
#include "backend/http_client.h"
#include "backend/realtime_client.h"
#include "backend/storage_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class SecretStore;

struct BackendOptions {
    // Where the session is kept between runs; none: it is not kept.
    std::shared_ptr<SecretStore> secretStore;
    bool autoRefresh = true;
    bool pkce = true;
    // Time limit of auth calls (callers of rpc, storage and functions pass their own).
    std::chrono::milliseconds authTimeout = kDefaultRequestTimeout;
    // Largest answer of a database function, so that a broken or hostile server cannot exhaust
    // memory; a larger one fails the call (BodyTooLargeError).
    qint64 maxRpcAnswerBytes = DatabaseClient::defaultMaxAnswerBytes;
    // Heartbeat, join and retry timings of the realtime connection (its URL and key are set by
    // initialize).
    RealtimeSettings realtime;
};

/**
 * The client of the hosted backend, as every other part of the program reaches it: auth, database
 * functions, storage, edge functions and realtime, sharing one HttpClient and one session.
 *
 * Usable once initialize() has completed. Initialisation happens once per client: a second call,
 * also while the first still runs, waits for the first and changes nothing. Accessors throw
 * std::logic_error before initialisation.
 */
class BackendClient : public QObject {
    Q_OBJECT
public:
    explicit BackendClient(HttpClient* http, BackendOptions options = {}, QObject* parent = nullptr);
    ~BackendClient() override;

    // Sets the base address ("https://host", no path) and the client key, then restores the stored
    // session. Throws std::invalid_argument for an unusable address or an empty key (and then stays
    // uninitialised), and SecretStoreError when the session store could not be read (the client is
    // then initialised, signed out). Any later call only waits for the first and never throws.
    QCoro::Task<> initialize(QUrl baseUrl, QString apiKey);
    bool isInitialized() const { return m_auth != nullptr; }

    AuthClient& auth() const;
    RealtimeClient& realtime() const;
    const DatabaseClient& database() const;
    const StorageClient& storage() const;
    const FunctionsClient& functions() const;
    HttpClient* http() const { return m_http; }

    // A database function by name with named parameters in a schema ("public", "ardisto").
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params, QString schema = QStringLiteral("public"),
                                std::chrono::milliseconds timeout = kDefaultRequestTimeout) const;

private:
    QCoro::Task<> restore();
    void requireInitialized() const;

    QPointer<HttpClient> m_http;
    BackendOptions m_options;
    AuthClient* m_auth = nullptr;
    RealtimeClient* m_realtime = nullptr;
    std::optional<DatabaseClient> m_database;
    std::optional<StorageClient> m_storage;
    std::optional<FunctionsClient> m_functions;
    std::shared_ptr<QCoro::Task<>> m_initialization;
};
