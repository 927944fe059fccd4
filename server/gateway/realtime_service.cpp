#include "realtime_service.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <cstdio>

namespace {
constexpr int kReconnectMilliseconds = 2'000;
constexpr int kMaxClients = 1000;
} // namespace

RealtimeService::RealtimeService(GatewayContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_server(QStringLiteral("trevando-realtime"), QWebSocketServer::NonSecureMode) {
    m_server.setMaxPendingConnections(kMaxClients);
    connect(&m_server, &QWebSocketServer::newConnection, this, &RealtimeService::acceptConnections);
    m_reconnect.setInterval(kReconnectMilliseconds);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        QString error;
        if (listen(&error))
            m_reconnect.stop();
    });
}

RealtimeService::~RealtimeService() = default;

bool RealtimeService::start(QString* error) {
    return listen(error);
}

bool RealtimeService::listen(QString* error) {
    m_listener.reset();
    QString reason;
    std::unique_ptr<PgConnection> connection =
        PgConnection::open(m_context.config().databaseConninfo, &reason);
    if (!connection) {
        *error = QStringLiteral("cannot open the notification connection: %1").arg(reason);
        return false;
    }
    connect(connection.get(), &PgConnection::notification, this, &RealtimeService::onNotification);
    connect(connection.get(), &PgConnection::broken, this, [this] {
        std::fprintf(stderr, "trevando-gateway: notification connection lost, reconnecting\n");
        m_reconnect.start();
    });
    PgConnection* raw = connection.get();
    m_listener = std::move(connection);
    QCoro::connect(raw->exec("LISTEN trevando_signals"), this, [this](const PgResult& result) {
        if (!result.ok()) {
            std::fprintf(stderr, "trevando-gateway: LISTEN failed: %s\n", qPrintable(result.message()));
            m_reconnect.start();
        }
    });
    return true;
}

std::optional<GatewayResponse> RealtimeService::checkUpgrade(const GatewayRequest& request) const {
    QByteArray key = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty())
        key = request.header("apikey");
    if (key.isEmpty())
        key = request.header("x-api-key");
    if (key.isEmpty())
        return GatewayResponse::jsonText(401, R"({"error":"API key is missing"})");
    if (!m_context.isClientKey(key))
        return GatewayContext::apiKeyRefusal(GatewayContext::ApiKeyStatus::Invalid);
    const QString version = request.queryValue(QStringLiteral("vsn"));
    if (!version.isEmpty() && version != QLatin1String("1.0.0") && version != QLatin1String("2.0.0"))
        return GatewayResponse::jsonText(400, R"({"error":"Unsupported serializer version"})");
    if (m_clients.size() >= kMaxClients)
        return GatewayResponse::jsonText(429, R"({"error":"Too many connected users"})");
    return std::nullopt;
}

void RealtimeService::adopt(QTcpSocket* socket) {
    m_server.handleConnection(socket);
}

void RealtimeService::acceptConnections() {
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        const QUrlQuery query(socket->requestUrl());
        const bool arrayFrames = query.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
        auto* client = new RealtimeClient(socket, m_context, arrayFrames, this);
        m_clients.append(client);
        connect(client, &RealtimeClient::finished, this, [this, client] {
            m_clients.removeAll(client);
            client->deleteLater();
        });
    }
}

void RealtimeService::onNotification(const QString& channel, const QByteArray& payload) {
    if (channel != QLatin1String("trevando_signals"))
        return;
    const QJsonObject record = QJsonDocument::fromJson(payload).object();
    if (record.value(QLatin1String("store_id")).toString().isEmpty())
        return;
    const QList<QPointer<RealtimeClient>> clients = m_clients;
    for (const QPointer<RealtimeClient>& client : clients) {
        if (client)
            client->deliverSignal(record);
    }
}
