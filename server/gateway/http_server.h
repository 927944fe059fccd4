#pragma once

#include "http_connection.h"

#include <QObject>
#include <QTcpServer>

// Listens on the loopback interface only and hands each accepted socket to an HttpConnection.
//
// QHttpServer 6.4 is not used here: it buffers a whole request body before any handler can look at its
// size, and a responder kept for an asynchronous answer holds a raw socket pointer that dangles when the
// client goes away. Both matter for a gateway whose answers wait on the database and whose uploads are
// capped.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandlers handlers, QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void acceptConnections();

    HttpHandlers m_handlers;
    QTcpServer m_server;
};
