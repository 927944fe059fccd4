#pragma once

#include "gateway_context.h"
#include "realtime_client.h"

#include <QObject>
#include <QTimer>
#include <QWebSocketServer>

class QTcpSocket;

// /realtime/v1/websocket: accepts the upgrade, and LISTENs on the signals channel to fan notices out to the
// connected clients.
class RealtimeService : public QObject {
    Q_OBJECT
public:
    explicit RealtimeService(GatewayContext& context, QObject* parent = nullptr);
    ~RealtimeService() override;

    bool start(QString* error);
    std::optional<GatewayResponse> checkUpgrade(const GatewayRequest& request) const;
    void adopt(QTcpSocket* socket);

private:
    void acceptConnections();
    bool listen(QString* error);
    void onNotification(const QString& channel, const QByteArray& payload);

    GatewayContext& m_context;
    QWebSocketServer m_server;
    std::unique_ptr<PgConnection> m_listener;
    QTimer m_reconnect;
    QList<QPointer<RealtimeClient>> m_clients;
};
