#pragma once

#include "http_message.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QTcpSocket;

// How a request's body is read, decided from its head alone (before any byte of the body is read).
struct BodyPolicy {
    qint64 limit = 0;         // largest body accepted
    GatewayResponse tooLarge; // the answer to a larger one
    QString spoolDirectory;   // when set, the body is written to a temporary file there, not kept in memory
};

// Limits of the front door (GatewayConfig).
struct HttpLimits {
    int headSeconds = 10;
    int maxConnections = 2000;
    int maxConnectionsPerAddress = 256;
};

// Callbacks a connection uses; owned by the HttpServer and outliving every connection.
struct HttpHandlers {
    // Produces the answer to a complete request. Must not throw.
    std::function<QCoro::Task<GatewayResponse>(GatewayRequest)> handle;
    // The answer that refuses a request from its head alone (host, keys, credentials), before its body is
    // read; nothing to go on.
    std::function<std::optional<GatewayResponse>(const GatewayRequest&)> checkHead;
    std::function<BodyPolicy(const GatewayRequest&)> bodyPolicy;
    // Called for "Upgrade: websocket" requests: the answer that refuses the upgrade, or nothing to accept it.
    std::function<std::optional<GatewayResponse>(const GatewayRequest&)> checkUpgrade;
    // Takes over the socket of an accepted upgrade, its handshake still unread.
    std::function<void(const GatewayRequest&, QTcpSocket*)> adoptUpgrade;
};

// One client connection speaking HTTP/1.1 with keep-alive. Requests on a connection are answered strictly in
// order, one at a time. Bodies are refused with 413 as soon as the head shows they are too large, so an
// oversized upload never sits in memory; a request the head already shows to be refused (wrong key, no
// credentials) is answered before its body. A head must be complete within a fixed time of its first byte,
// a body within a time set by its length: a slow sender cannot hold a connection by trickling bytes.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, const HttpHandlers& handlers, const HttpLimits& limits,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

private:
    enum class State {
        Head,
        Body,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        ChunkTrailer,
        Handling,
        Draining,
        Closing
    };

    void process();
    bool readHead();
    bool parseHead(const QByteArray& head, GatewayRequest& request, QByteArray& error) const;
    bool readChunked();
    bool takeBody(const QByteArray& part);
    bool openSpool();
    // Answers a request refused from its head (draining its body): true when it was.
    bool refusedByHead(qint64 bodyLength);
    void startBodyDeadline(qint64 length);
    void startHandling();
    void send(const GatewayResponse& response);
    void refuse(int status, const QByteArray& message);
    void refuseAndDrain(GatewayResponse response);
    void closeAfterWrite();
    void finish();

    QTcpSocket* m_socket;
    const HttpHandlers& m_handlers;
    const HttpLimits& m_limits;
    bool m_headStarted = false; // the deadline of the current head runs
    std::shared_ptr<QTemporaryFile> m_spool;
    qint64 m_bodySize = 0;
    State m_state = State::Head;
    GatewayRequest m_request;
    bool m_keepAlive = true;
    bool m_headRequest = false;
    BodyPolicy m_policy;
    qint64 m_remaining = 0; // body bytes still expected (Content-Length) or in the current chunk
    qint64 m_drainBudget = 0;
    QTimer m_timer;
    bool m_detached = false;
};
