#include "http_server.h"

#include <QTcpSocket>

HttpServer::HttpServer(HttpHandlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers)) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

bool HttpServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void HttpServer::acceptConnections() {
    while (QTcpSocket* socket = m_server.nextPendingConnection())
        new HttpConnection(socket, m_handlers, this);
}
