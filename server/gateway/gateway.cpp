#include "gateway.h"

#include "admin_service.h"
#include "auth_service.h"
#include "functions_service.h"
#include "postgrest_error.h"
#include "realtime_service.h"
#include "rpc_service.h"
#include "storage_service.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <cstdio>

namespace {

constexpr qint64 kJsonBodyLimit = 1024 * 1024;

bool hasPrefix(const QString& path, QLatin1String prefix, QString* rest) {
    if (!path.startsWith(prefix))
        return false;
    *rest = path.mid(prefix.size());
    return true;
}

GatewayResponse notFound() {
    return GatewayResponse::json(
        404, QJsonObject{{QLatin1String("message"), QLatin1String("no Route matched with those values")}});
}

} // namespace

Gateway::Gateway(GatewayConfig config, GatewaySecrets secrets, QObject* parent)
    : QObject(parent)
    , m_context(std::move(config), std::move(secrets))
    , m_rpc(std::make_unique<RpcService>(m_context))
    , m_functions(std::make_unique<FunctionsService>(m_context))
    , m_auth(std::make_unique<AuthService>(m_context))
    , m_storage(std::make_unique<StorageService>(m_context))
    , m_realtime(std::make_unique<RealtimeService>(m_context))
    , m_admin(std::make_unique<AdminService>(m_context, *m_rpc)) {
    HttpHandlers api;
    api.handle = [this](GatewayRequest request) { return handle(std::move(request)); };
    api.bodyLimit = [this](const GatewayRequest& request) { return bodyLimit(request); };
    api.checkUpgrade = [this](const GatewayRequest& request) { return checkUpgrade(request); };
    api.adoptUpgrade = [this](const GatewayRequest&, QTcpSocket* socket) { m_realtime->adopt(socket); };
    m_server = std::make_unique<HttpServer>(std::move(api));

    HttpHandlers admin;
    admin.handle = [this](GatewayRequest request) { return handleAdmin(std::move(request)); };
    admin.bodyLimit = [](const GatewayRequest&) {
        return std::pair{kJsonBodyLimit,
                         GatewayResponse::jsonText(413, R"({"message":"Payload too large"})")};
    };
    admin.checkUpgrade = [](const GatewayRequest&) -> std::optional<GatewayResponse> { return notFound(); };
    admin.adoptUpgrade = [](const GatewayRequest&, QTcpSocket* socket) { socket->deleteLater(); };
    m_adminServer = std::make_unique<HttpServer>(std::move(admin));
}

Gateway::~Gateway() = default;

bool Gateway::start(QString* error) {
    if (!m_realtime->start(error))
        return false;
    if (!m_server->listen(m_context.config().port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                     .arg(m_context.config().port)
                     .arg(m_server->errorString());
        return false;
    }
    if (!m_adminServer->listen(m_context.config().adminPort)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                     .arg(m_context.config().adminPort)
                     .arg(m_adminServer->errorString());
        return false;
    }
    return true;
}

quint16 Gateway::port() const {
    return m_server->port();
}

quint16 Gateway::adminPort() const {
    return m_adminServer->port();
}

std::pair<qint64, GatewayResponse> Gateway::bodyLimit(const GatewayRequest& request) const {
    QString rest;
    if (hasPrefix(request.path, QLatin1String("/storage/v1/object/"), &rest) &&
        !rest.startsWith(QLatin1String("sign/")))
        return {StorageService::uploadBodyLimit(), StorageService::tooLarge()};
    return {kJsonBodyLimit,
            GatewayResponse::jsonText(413, R"({"code":"413","message":"Payload too large"})")};
}

std::optional<GatewayResponse> Gateway::checkUpgrade(const GatewayRequest& request) const {
    if (request.path != QLatin1String("/realtime/v1/websocket"))
        return notFound();
    return m_realtime->checkUpgrade(request);
}

QCoro::Task<GatewayResponse> Gateway::handle(GatewayRequest request) {
    const bool verbose = m_context.config().verbose;
    QElapsedTimer timer;
    timer.start();
    const QByteArray method = request.method;
    const QString path = request.path; // never the query: signed links carry their token there
    GatewayResponse response;
    try {
        response = co_await route(std::move(request));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "trevando-gateway: %s %s failed: %s\n", method.constData(), qPrintable(path),
                     failure.what());
        response = GatewayResponse::jsonText(500, R"({"message":"Internal error"})");
    }
    if (verbose)
        std::fprintf(stderr, "trevando-gateway: %s %s -> %d (%lld ms)\n", method.constData(),
                     qPrintable(path), response.status, static_cast<long long>(timer.elapsed()));
    co_return response;
}

QCoro::Task<GatewayResponse> Gateway::route(GatewayRequest request) {
    QString rest;
    if (hasPrefix(request.path, QLatin1String("/functions/v1/"), &rest))
        co_return co_await m_functions->handle(std::move(request), rest);
    if (hasPrefix(request.path, QLatin1String("/storage/v1/"), &rest))
        co_return co_await m_storage->handle(std::move(request), rest);
    if (hasPrefix(request.path, QLatin1String("/auth/v1/"), &rest)) {
        const bool keyless = rest == QLatin1String("verify") || rest == QLatin1String("callback") ||
                             rest == QLatin1String("authorize") ||
                             rest.startsWith(QLatin1String(".well-known/"));
        const auto key = m_context.checkApiKey(request);
        if (!keyless && key != GatewayContext::ApiKeyStatus::Valid)
            co_return GatewayContext::apiKeyRefusal(key);
        co_return co_await m_auth->handle(std::move(request), rest);
    }
    if (hasPrefix(request.path, QLatin1String("/rest/v1/"), &rest)) {
        const auto key = m_context.checkApiKey(request);
        if (key != GatewayContext::ApiKeyStatus::Valid)
            co_return GatewayContext::apiKeyRefusal(key);
        QString function;
        if (hasPrefix(rest, QLatin1String("rpc/"), &function) && !function.isEmpty() &&
            !function.contains(QLatin1Char('/')))
            co_return co_await m_rpc->handle(std::move(request), function);
        co_return PostgrestError::make(
            404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table '%1' in the schema cache").arg(rest));
    }
    if (request.path.startsWith(QLatin1String("/realtime/v1/"))) {
        const auto key = m_context.checkApiKey(request);
        if (key != GatewayContext::ApiKeyStatus::Valid)
            co_return GatewayContext::apiKeyRefusal(key);
        co_return GatewayResponse::json(
            400, QJsonObject{{QLatin1String("error"), QLatin1String("websocket upgrade required")}});
    }
    if (request.path == QLatin1String("/releases/windows.json"))
        co_return m_admin->releaseCatalog();
    co_return notFound();
}

QCoro::Task<GatewayResponse> Gateway::handleAdmin(GatewayRequest request) {
    try {
        co_return co_await m_admin->handle(std::move(request));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "trevando-gateway: admin request failed: %s\n", failure.what());
        co_return GatewayResponse::jsonText(500, R"({"message":"Internal error"})");
    }
}
