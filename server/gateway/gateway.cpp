/*
 * Runs the gateway's two HTTP servers, the public API port and the admin port, over one shared
 * context and set of services. Each request first passes a head check (the host, then the API key
 * or the admin origin, secret and content type) and a body policy that sets its size limit. route
 * then dispatches API requests by path prefix to the functions, storage, auth, rpc, map and avatar
 * handlers, and handleAdmin passes admin requests on. WebSocket upgrades are checked here and
 * handed to the realtime service. handle and handleAdmin turn any std::exception into a 500.
 */
#include "gateway.h"

#include "admin_service.h"
#include "auth_service.h"
#include "functions_service.h"
#include "map_standins.h"
#include "postgrest_error.h"
#include "realtime_service.h"
#include "rpc_service.h"
#include "storage_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

// 1 MiB, the body limit on both ports for every request but a storage object upload.
constexpr qint64 kJsonBodyLimit = 1024 * 1024;

// On a match the part after the prefix goes to *rest, e.g. /auth/v1/token gives token; on no match
// *rest is left as it was.
bool hasPrefix(const QString& path, QLatin1String prefix, QString* rest) {
    if (!path.startsWith(prefix))
        return false;
    *rest = path.mid(prefix.size());
    return true;
}

// The name of a Host header without its port ("[::1]:80" -> "[::1]"); empty when malformed.
QString hostName(const QByteArray& header) {
    // Lowercased first, so names compare regardless of case. An unbracketed name ends at its first
    // colon and a bracketed one after its closing bracket; "[::1" with no closing bracket gives
    // empty.
    const QString host = QString::fromLatin1(header.trimmed()).toLower();
    qsizetype end = host.size();
    if (host.startsWith(QLatin1Char('['))) {
        end = host.indexOf(QLatin1Char(']')) + 1;
        if (end <= 0)
            return {};
    } else if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0) {
        end = colon;
    }
    const QString port = host.mid(end);
    // What follows the name must be empty, or a colon and at least one digit: "host:" and
    // "host:8a" give empty, and so does an unbracketed "::1", whose name would be empty.
    if (!port.isEmpty() && !(port.size() > 1 && port.startsWith(QLatin1Char(':')) &&
                             std::all_of(port.begin() + 1, port.end(), [](QChar c) { return c.isDigit(); })))
        return {};
    return host.left(end);
}

bool isLoopbackName(const QString& name) {
    // Compared against what hostName returns, so the IPv6 loopback keeps its brackets here.
    return name == QLatin1String("127.0.0.1") || name == QLatin1String("localhost") ||
           name == QLatin1String("[::1]");
}

// Browsers send the Origin of the page behind a cross-site request: only pages of this machine's loopback
// names may reach the admin port.
bool isLoopbackOrigin(const QByteArray& origin) {
    const QUrl url(QString::fromLatin1(origin));
    // QUrl gives an IPv6 host without brackets, hence ::1 here where isLoopbackName has [::1]. An
    // Origin of null has no http or https scheme and is refused.
    const QString host = url.host().toLower();
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
            host == QLatin1String("::1"));
}

GatewayResponse notFound() {
    return GatewayResponse::json(
        404, QJsonObject{{QLatin1String("message"), QLatin1String("no Route matched with those values")}});
}

} // namespace

// The admin service is built from *m_rpc, so the rpc service must already exist when it is
// constructed.
Gateway::Gateway(GatewayConfig config, GatewaySecrets secrets, QObject* parent)
    : QObject(parent)
    , m_context(std::move(config), std::move(secrets))
    , m_rpc(std::make_unique<RpcService>(m_context))
    , m_functions(std::make_unique<FunctionsService>(m_context))
    , m_auth(std::make_unique<AuthService>(m_context))
    , m_storage(std::make_unique<StorageService>(m_context))
    , m_realtime(std::make_unique<RealtimeService>(m_context))
    , m_admin(std::make_unique<AdminService>(m_context, *m_rpc))
    , m_map(std::make_unique<MapStandIns>(m_context.hooks())) {
    const GatewayConfig& settings = m_context.config();
    // Both servers get the same header time limit and connection caps, per server and per address.
    const HttpLimits limits{settings.headSeconds, settings.maxConnections, settings.maxConnectionsPerAddress};
    HttpHandlers api;
    api.handle = [this](GatewayRequest request) { return handle(std::move(request)); };
    api.checkHead = [this](const GatewayRequest& request) { return checkHead(request); };
    api.bodyPolicy = [this](const GatewayRequest& request) { return bodyPolicy(request); };
    api.checkUpgrade = [this](const GatewayRequest& request) { return checkUpgrade(request); };
    // An accepted upgrade's socket goes to the realtime service with the peer address.
    api.adoptUpgrade = [this](const GatewayRequest& request, QTcpSocket* socket) {
        m_realtime->adopt(socket, request.peer);
    };
    m_server = std::make_unique<HttpServer>(std::move(api), limits);

    HttpHandlers admin;
    admin.handle = [this](GatewayRequest request) { return handleAdmin(std::move(request)); };
    admin.checkHead = [this](const GatewayRequest& request) { return checkAdminHead(request); };
    // The admin port has one fixed 1 MiB limit and no spool directory, so no body of it is spooled
    // to disk.
    admin.bodyPolicy = [](const GatewayRequest&) {
        return BodyPolicy{
            kJsonBodyLimit, GatewayResponse::jsonText(413, R"({"message":"Payload too large"})"), {}};
    };
    // The admin port takes no WebSocket: each upgrade is a 404, and any socket passed over is
    // scheduled for deletion.
    admin.checkUpgrade = [](const GatewayRequest&) -> std::optional<GatewayResponse> { return notFound(); };
    admin.adoptUpgrade = [](const GatewayRequest&, QTcpSocket* socket) { socket->deleteLater(); };
    m_adminServer = std::make_unique<HttpServer>(std::move(admin), limits);
}

Gateway::~Gateway() = default;

bool Gateway::start(QString* error) {
    // Upload bodies are spooled here; what a killed process left is of no use.
    QDir spool(m_storage->spoolDirectory());
    // mkpath(".") creates the spool directory and any missing parents, and a failure stops start
    // before anything listens.
    if (!spool.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create %1").arg(spool.path());
        return false;
    }
    // Only files matching upload-*.part are removed; others in the directory stay.
    for (const QString& stale : spool.entryList({QStringLiteral("upload-*.part")}, QDir::Files))
        spool.remove(stale);
    // Realtime starts first, then the API port, then the admin port; the first failure returns
    // false with *error set.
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

bool Gateway::hostAllowed(const GatewayRequest& request) const {
    // A page of any site can reach 127.0.0.1 under a name of its own (DNS rebinding): only requests made
    // to this machine's loopback names, or to the configured public name, are served.
    const QString name = hostName(request.header("host"));
    // An empty or malformed Host header is refused.
    if (name.isEmpty())
        return false;
    if (isLoopbackName(name))
        return true;
    for (const QString& allowed : m_context.config().allowedHosts) {
        // A configured name also matches in brackets, so an entry fd00::1 accepts Host
        // [fd00::1]:8000.
        if (name == allowed || name == QLatin1Char('[') + allowed + QLatin1Char(']'))
            return true;
    }
    return false;
}

std::optional<GatewayResponse> Gateway::checkHead(const GatewayRequest& request) const {
    if (!hostAllowed(request))
        return GatewayResponse::jsonText(421, R"({"message":"Unknown host"})");
    QString rest;
    if (hasPrefix(request.path, QLatin1String("/rest/v1/"), &rest)) {
        const auto key = m_context.checkApiKey(request);
        if (key != GatewayContext::ApiKeyStatus::Valid)
            return GatewayContext::apiKeyRefusal(key);
    } else if (hasPrefix(request.path, QLatin1String("/auth/v1/"), &rest)) {
        // These auth paths are served without an API key; the key is still checked, but its status
        // counts only for the others.
        const bool keyless = rest == QLatin1String("verify") || rest == QLatin1String("callback") ||
                             rest == QLatin1String("authorize") ||
                             rest.startsWith(QLatin1String(".well-known/"));
        const auto key = m_context.checkApiKey(request);
        if (!keyless && key != GatewayContext::ApiKeyStatus::Valid)
            return GatewayContext::apiKeyRefusal(key);
    } else if (hasPrefix(request.path, QLatin1String("/storage/v1/"), &rest)) {
        // Storage makes its own head checks on the rest of the path.
        return m_storage->checkHead(request, rest);
    }
    // Every other path passes here, and route decides it.
    return std::nullopt;
}

std::optional<GatewayResponse> Gateway::checkAdminHead(const GatewayRequest& request) const {
    if (!hostAllowed(request))
        return GatewayResponse::jsonText(421, R"({"message":"Unknown host"})");
    // Only a present Origin is checked; a request without one goes on to the secret check.
    if (request.hasHeader("origin") && !isLoopbackOrigin(request.header("origin")))
        return GatewayResponse::jsonText(403, R"({"message":"Cross-site requests are refused"})");
    // The health path needs no secret, but has passed the host and origin checks.
    if (request.path == QLatin1String("/health"))
        return std::nullopt;
    // Compared in constant time, so the time taken does not depend on how much of the secret
    // matches.
    if (!Jwt::constantTimeEquals(request.header("x-trevando-admin-secret"), m_context.secrets().adminSecret))
        return GatewayResponse::jsonText(401, R"({"message":"The admin secret is missing or wrong"})");
    // HTML forms can only send form or text bodies: a JSON type shows a script of this machine.
    const QByteArray type = request.header("content-type").split(';').first().trimmed().toLower();
    // Only the media type before any ';' counts, so "Application/JSON; charset=utf-8" passes; GET
    // and HEAD need no body type.
    if (request.method != "GET" && request.method != "HEAD" && type != "application/json")
        return GatewayResponse::jsonText(415, R"({"message":"Send the body as application/json"})");
    return std::nullopt;
}

BodyPolicy Gateway::bodyPolicy(const GatewayRequest& request) const {
    QString rest;
    // Object uploads are spooled to disk under the storage limit, but paths under object/sign/
    // keep the 1 MiB JSON limit.
    if (hasPrefix(request.path, QLatin1String("/storage/v1/object/"), &rest) &&
        !rest.startsWith(QLatin1String("sign/")))
        return {StorageService::uploadBodyLimit(), StorageService::tooLarge(), m_storage->spoolDirectory()};
    return {kJsonBodyLimit,
            GatewayResponse::jsonText(413, R"({"code":"413","message":"Payload too large"})"),
            {}};
}

std::optional<GatewayResponse> Gateway::checkUpgrade(const GatewayRequest& request) const {
    // Only this one path may upgrade, and the realtime service decides the rest.
    if (request.path != QLatin1String("/realtime/v1/websocket"))
        return notFound();
    return m_realtime->checkUpgrade(request);
}

QCoro::Task<GatewayResponse> Gateway::handle(GatewayRequest request) {
    const bool verbose = m_context.config().verbose;
    // The time covers routing and the handler, and is used only in the verbose log line.
    QElapsedTimer timer;
    timer.start();
    const QByteArray method = request.method;
    const QString path = request.path; // never the query: signed links carry their token there
    GatewayResponse response;
    try {
        // Only exceptions derived from std::exception are caught and turned into the 500.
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

// The demo couriers' pictures, built into the gateway (public, like pictures on a CDN).
GatewayResponse Gateway::demoAvatar(const QByteArray& method, const QString& name) {
    // Lowercase letters, digits and dashes only, so no slash or extra dot can reach outside
    // :/avatars/.
    static const QRegularExpression fileName(QStringLiteral("^[a-z0-9-]{1,40}\\.png$"));
    if (method != "GET" && method != "HEAD")
        return GatewayResponse::jsonText(405, R"({"message":"Method not allowed"})");
    QFile file(QStringLiteral(":/avatars/") + name);
    // The pattern is tested first, so a name that fails it is never opened; both failures answer
    // 404.
    if (!fileName.match(name).hasMatch() || !file.open(QIODevice::ReadOnly))
        return notFound();
    GatewayResponse response;
    response.status = 200;
    // HEAD gets the same status and headers with an empty body.
    response.body = method == "HEAD" ? QByteArray() : file.readAll();
    response.setHeader("content-type", "image/png");
    // Clients may cache a picture for one day (86400 seconds).
    response.setHeader("cache-control", "public, max-age=86400");
    return response;
}

QCoro::Task<GatewayResponse> Gateway::route(GatewayRequest request) {
    QString rest;
    // The order of these tests decides which handler serves a path; the auth, rest and realtime
    // branches check the API key here as well as in checkHead.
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
        // Only rpc/<name>, with a non-empty name and no further slash, reaches the rpc service;
        // rpc/a/b and any table path get the PGRST205 404 naming the rest.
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
        // Plain HTTP on realtime paths gets 400 once the key is valid, since the socket only
        // arrives through an upgrade.
        co_return GatewayResponse::json(
            400, QJsonObject{{QLatin1String("error"), QLatin1String("websocket upgrade required")}});
    }
    // The release catalog needs no API key.
    if (request.path == QLatin1String("/releases/windows.json"))
        co_return m_admin->releaseCatalog();
    if (MapStandIns::serves(request.path))
        co_return co_await m_map->handle(std::move(request));
    QString avatar;
    if (hasPrefix(request.path, QLatin1String("/avatars/"), &avatar))
        co_return demoAvatar(request.method, avatar);
    co_return notFound();
}

QCoro::Task<GatewayResponse> Gateway::handleAdmin(GatewayRequest request) {
    // As in handle, an exception becomes a 500, but without timing and with no method or path in
    // the log line.
    try {
        co_return co_await m_admin->handle(std::move(request));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "trevando-gateway: admin request failed: %s\n", failure.what());
        co_return GatewayResponse::jsonText(500, R"({"message":"Internal error"})");
    }
}
