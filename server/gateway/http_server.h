#pragma once

#include "http_connection.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

// Listens on the loopback interface only and hands each accepted socket to an HttpConnection, within a
// global and a per-address cap on open connections: a socket beyond either is answered 503 and closed at
// once, so idle or trickling clients cannot use up the process's descriptors.
//
// QHttpServer 6.4 is not used here: it buffers a whole request body before any handler can look at its
// size, and a responder kept for an asynchronous answer holds a raw socket pointer that dangles when the
// client goes away. Both matter for a gateway whose answers wait on the database and whose uploads are
// capped.
class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(HttpHandlers handlers, HttpLimits limits, QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void acceptConnections();

    HttpHandlers m_handlers;
    HttpLimits m_limits;
    QTcpServer m_server;
    int m_open = 0;
    QHash<QHostAddress, int> m_openByAddress;
};
