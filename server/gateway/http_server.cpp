/*
 * Accepts loopback connections and enforces the connection caps before each socket becomes an
 * HttpConnection. At construction the global cap is lowered to what the process's open-file limit
 * allows after a reserve. The per-address count lives in a hash keyed by peer address; it is
 * raised on accept and lowered when the connection object is destroyed. Refused sockets get a
 * fixed 503 answer and are torn down on their own.
 */
#include "http_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <sys/resource.h>

namespace {

// Descriptors kept for the database connections, stored files and the realtime sockets' own cap.
constexpr int kReservedDescriptors = 256;

// For example, a limit of 1024 gives 768, while a limit of 200 would go negative and gives the
// floor of 16. A failed query or an unlimited limit imposes no cap from here.
int descriptorBudget() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return std::max<int>(16, int(std::min<rlim_t>(files.rlim_cur, 1 << 30)) - kReservedDescriptors);
}

void refuseBusy(QTcpSocket* socket) {
    static const QByteArray body = R"({"message":"Too many connections"})";
    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // Whatever the client does, the descriptor is given back soon.
    QTimer::singleShot(1000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace

HttpServer::HttpServer(HttpHandlers handlers, HttpLimits limits, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
    , m_limits(limits) {
    m_limits.maxConnections = std::min(m_limits.maxConnections, descriptorBudget());
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

bool HttpServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void HttpServer::acceptConnections() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        int& fromPeer = m_openByAddress[peer];
        if (m_open >= m_limits.maxConnections || fromPeer >= m_limits.maxConnectionsPerAddress) {
            // operator[] inserted a zero entry for a new peer; removing it on refusal keeps
            // refused peers from piling up in the hash.
            if (fromPeer == 0)
                m_openByAddress.remove(peer);
            refuseBusy(socket);
            continue;
        }
        ++fromPeer;
        ++m_open;
        auto* connection = new HttpConnection(socket, m_handlers, m_limits, this);
        // The peer is captured by value because the socket may already be gone when the connection
        // is destroyed. The entry is erased once its count reaches zero.
        connect(connection, &QObject::destroyed, this, [this, peer] {
            --m_open;
            auto it = m_openByAddress.find(peer);
            if (it != m_openByAddress.end() && --*it <= 0)
                m_openByAddress.erase(it);
        });
    }
}
