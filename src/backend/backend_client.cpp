/*
 * Builds and owns the services of one backend: auth, realtime, database, storage and functions.
 * The first initialize checks the address and key, creates the services and links auth state
 * changes to the realtime token. It then starts restore, which brings back the stored session. Any
 * later or concurrent initialize waits on that same restore task. The accessors throw until the
 * first initialize has created the services.
 */
#include "backend/backend_client.h"

#include "backend/secret_store.h"

#include <QHostAddress>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Plain http is for a backend on this computer only: anywhere else the session would travel in clear.
bool isLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    if (!address.isNull())
        return address.isLoopback();
    return host.compare("localhost"_L1, Qt::CaseInsensitive) == 0;
}

} // namespace

BackendClient::BackendClient(HttpClient* http, BackendOptions options, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_options(std::move(options)) {}

BackendClient::~BackendClient() {
    // Services first: their calls still in flight then end without touching them.
    delete m_realtime;
    delete m_auth;
}

QCoro::Task<> BackendClient::initialize(QUrl baseUrl, QString apiKey) {
    // Only a call made while no initialization task exists does the setup; every other call just
    // waits.
    const bool first = !m_initialization;
    if (first) {
        const bool usable = baseUrl.isValid() && !baseUrl.host().isEmpty() &&
                            (baseUrl.scheme() == "https"_L1 ||
                             (baseUrl.scheme() == "http"_L1 && isLoopbackHost(baseUrl.host()))) &&
                            !baseUrl.hasQuery() && !baseUrl.hasFragment();
        // When this check throws, nothing has been created and m_initialization stays empty, so a
        // later call tries again.
        if (!usable || apiKey.isEmpty() || !m_http) {
            throw std::invalid_argument("unusable backend address or key");
        }
        baseUrl.setPath(baseUrl.path().endsWith(u'/') ? baseUrl.path().chopped(1) : baseUrl.path());

        AuthSettings auth;
        auth.baseUrl = baseUrl;
        auth.apiKey = apiKey;
        auth.autoRefresh = m_options.autoRefresh;
        auth.pkce = m_options.pkce;
        auth.requestTimeout = m_options.authTimeout;
        m_auth = new AuthClient(m_http, auth, m_options.secretStore, this);

        RealtimeSettings realtime = m_options.realtime;
        realtime.baseUrl = baseUrl;
        realtime.apiKey = apiKey;
        m_realtime = new RealtimeClient(realtime, this);
        // Signing out sends an empty token to realtime. Using m_realtime as the context ends the
        // connection when the realtime client is deleted.
        connect(m_auth, &AuthClient::stateChanged, m_realtime,
                [realtime = m_realtime](const AuthState& state) {
                    realtime->setAccessToken(state.session ? state.session->accessToken : QString());
                });

        // The database, storage and functions services are all built from this one SessionHttp.
        const SessionHttp session(m_http, m_auth, apiKey);
        m_database.emplace(baseUrl, session, m_options.maxRpcAnswerBytes);
        m_storage.emplace(baseUrl, session);
        m_functions.emplace(baseUrl, session, m_http);
        m_initialization = std::make_shared<QCoro::Task<>>(restore());
    }
    // The local copy keeps the task alive during the await.
    const std::shared_ptr<QCoro::Task<>> running = m_initialization;
    if (first) {
        // Only the first caller sees failures, such as SecretStoreError from
        // AuthClient::initialize.
        co_await *running;
        co_return;
    }
    try {
        co_await *running;
    } catch (...) {
        // Reported to the first caller; a repeated initialisation is skipped and succeeds.
    }
}

QCoro::Task<> BackendClient::restore() {
    QPointer self(this);
    co_await m_auth->initialize();
    // self guards against the client having been destroyed while the session was being restored.
    if (self && m_auth->currentSession()) {
        m_realtime->setAccessToken(m_auth->currentSession()->accessToken);
    }
}

void BackendClient::requireInitialized() const {
    // m_auth is set before restore finishes, so the services can be used while the stored session
    // is still loading.
    if (!m_auth) {
        throw std::logic_error("backend client used before initialisation");
    }
}

AuthClient& BackendClient::auth() const {
    requireInitialized();
    return *m_auth;
}

RealtimeClient& BackendClient::realtime() const {
    requireInitialized();
    return *m_realtime;
}

const DatabaseClient& BackendClient::database() const {
    requireInitialized();
    return *m_database;
}

const StorageClient& BackendClient::storage() const {
    requireInitialized();
    return *m_storage;
}

const FunctionsClient& BackendClient::functions() const {
    requireInitialized();
    return *m_functions;
}

QCoro::Task<QJsonValue> BackendClient::rpc(QString name, QJsonObject params, QString schema,
                                           std::chrono::milliseconds timeout) const {
    requireInitialized();
    co_return co_await m_database->rpc(std::move(name), std::move(params), std::move(schema), timeout);
}
