#pragma once

#include "gateway_context.h"
#include "realtime_client.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWebSocketServer>
#include <functional>

class QTcpSocket;

// Whether users may read a store's notices, asked once per distinct (user, store) however many channels
// wait for the answer, with few checks at a time so that a burst of notices leaves the pool to requests.
// Answers are kept for a few seconds.
class RealtimeAuthorizer {
public:
    using Done = std::function<void(std::optional<bool>)>;
    explicit RealtimeAuthorizer(GatewayContext& context);

    // `done` runs later, from the event loop (or at once when the answer is known).
    void check(const QString& userId, const QByteArray& claims, const QString& store, Done done);

private:
    struct Pending {
        QString userId;
        QString store;
        QByteArray claims;
        QList<Done> waiting;
        bool running = false;
    };
    void pump();
    QCoro::Task<> run(QString key);

    GatewayContext& m_context;
    QHash<QString, Pending> m_pending;
    QList<QString> m_queue;
    QHash<QString, std::pair<qint64, bool>> m_answers; // key -> (valid until, ms since epoch; allowed)
    int m_running = 0;
    int m_maxRunning;
};

// /realtime/v1/websocket: accepts the upgrade within the socket caps (all, per address, per user), and
// LISTENs on the signals channel to fan notices out to the connected clients. When the listening
// connection was lost, notices may have been missed: once it listens again, every channel is told it
// failed (phx_error), so clients join again and refresh what they show.
class RealtimeService : public QObject {
    Q_OBJECT
public:
    explicit RealtimeService(GatewayContext& context, QObject* parent = nullptr);
    ~RealtimeService() override;

    bool start(QString* error);
    std::optional<GatewayResponse> checkUpgrade(const GatewayRequest& request) const;
    void adopt(QTcpSocket* socket, const QHostAddress& peer);

    RealtimeAuthorizer& authorizer() { return m_authorizer; }
    // Whether a user may hold a channel on `client`: the sockets holding that user's channels are capped.
    bool userMayJoin(const QString& userId, const RealtimeClient* client) const;

private:
    struct Handshake {
        QPointer<QTcpSocket> socket;
        QHostAddress peer;
        QElapsedTimer age;
    };

    void acceptConnections();
    QCoro::Task<> listen();
    void onNotification(const QString& channel, const QByteArray& payload);
    void pruneHandshakes() const;
    int socketsFrom(const QHostAddress& peer) const;

    GatewayContext& m_context;
    RealtimeAuthorizer m_authorizer;
    QWebSocketServer m_server;
    std::unique_ptr<PgConnection> m_listener;
    QTimer m_reconnect;
    bool m_listening = false;
    bool m_missedNotices = false;
    bool m_connecting = false;
    QList<QPointer<RealtimeClient>> m_clients;
    mutable QList<Handshake> m_handshakes; // adopted sockets whose websocket handshake is not done
};
