#pragma once

#include "http_message.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QTcpSocket;

// Callbacks a connection uses; owned by the HttpServer and outliving every connection.
struct HttpHandlers {
    // Produces the answer to a complete request. Must not throw.
    std::function<QCoro::Task<GatewayResponse>(GatewayRequest)> handle;
    // Largest body accepted for a request, decided from its head alone (before any byte of the body is read),
    // and the answer given to a larger one.
    std::function<std::pair<qint64, GatewayResponse>(const GatewayRequest&)> bodyLimit;
    // Called for "Upgrade: websocket" requests: the answer that refuses the upgrade, or nothing to accept it.
    std::function<std::optional<GatewayResponse>(const GatewayRequest&)> checkUpgrade;
    // Takes over the socket of an accepted upgrade, its handshake still unread.
    std::function<void(const GatewayRequest&, QTcpSocket*)> adoptUpgrade;
};

// One client connection speaking HTTP/1.1 with keep-alive. Requests on a connection are answered strictly in
// order, one at a time. Bodies are refused with 413 as soon as the head shows they are too large, so an
// oversized upload never sits in memory.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, const HttpHandlers& handlers, QObject* parent = nullptr);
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
    void startHandling();
    void send(const GatewayResponse& response);
    void refuse(int status, const QByteArray& message);
    void refuseAndDrain(GatewayResponse response);
    void closeAfterWrite();
    void finish();

    QTcpSocket* m_socket;
    const HttpHandlers& m_handlers;
    State m_state = State::Head;
    GatewayRequest m_request;
    bool m_keepAlive = true;
    bool m_headRequest = false;
    qint64 m_bodyLimit = 0;
    GatewayResponse m_tooLarge;
    qint64 m_remaining = 0; // body bytes still expected (Content-Length) or in the current chunk
    qint64 m_drainBudget = 0;
    QTimer m_timer;
    bool m_detached = false;
};
