/*
 * Serves scripted HTTP/1.1 answers on a loopback port so HTTP client tests can run against a real
 * socket. Each accepted connection gets its own byte buffer. Every readyRead appends to that
 * buffer, and onData cuts whole requests out of it: the headers up to the blank line, then
 * Content-Length bytes of body. Each request is recorded in arrival order and handed to the
 * handler routed by method and path, or answered with 404. Handlers decide what is written, so a
 * test can answer, stall or cut a reply short; respond writes a full answer and then closes.
 * Recorded requests stay until clearRequests.
 */
#pragma once

// A scripted HTTP server on 127.0.0.1 (free port) for the tests of HTTP clients.

#include "task_runner.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

namespace backend_test {

// One parsed request as received; headers keep their order and spelling, and repeated names are
// all kept.
struct FakeRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const {
        const qsizetype q = target.indexOf('?');
        return q < 0 ? target : target.left(q);
    }
    QByteArray query() const {
        const qsizetype q = target.indexOf('?');
        return q < 0 ? QByteArray() : target.mid(q + 1);
    }
    // Case-insensitive lookup returning the first header of that name, or an empty array when none
    // matches; hasHeader tells absence apart from an empty value.
    QByteArray header(QByteArrayView name) const {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                return h.second;
            }
        }
        return {};
    }
    bool hasHeader(QByteArrayView name) const {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    // A body that is not a JSON object gives an empty object.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reason phrase for the status line; codes outside this list get the generic word "Status".
inline QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// A complete HTTP/1.1 answer; the connection closes after it.
inline QByteArray httpResponse(int status, const QByteArray& body,
                               QList<std::pair<QByteArray, QByteArray>> headers = {},
                               const QByteArray& contentType = "application/json") {
    // Example: httpResponse(200, "{}") gives "HTTP/1.1 200 OK", then Content-Type:
    // application/json, Content-Length: 2, Connection: close, a blank line and "{}".
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    bool hasType = false;
    for (const auto& h : headers) {
        // A caller-given Content-Type, matched in any case, suppresses the default one so the
        // answer carries only one.
        hasType = hasType || h.first.compare("content-type", Qt::CaseInsensitive) == 0;
        out += h.first + ": " + h.second + "\r\n";
    }
    // A 204 answer carries no type, no length and no body, even when a body is passed.
    if (!hasType && !contentType.isEmpty() && status != 204) {
        out += "Content-Type: " + contentType + "\r\n";
    }
    if (status != 204) {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (status != 204) {
        out += body;
    }
    return out;
}

inline void respond(QTcpSocket* socket, int status, const QByteArray& body,
                    QList<std::pair<QByteArray, QByteArray>> headers = {},
                    const QByteArray& contentType = "application/json") {
    socket->write(httpResponse(status, body, std::move(headers), contentType));
    // Qt's disconnectFromHost first writes any pending data and then closes, so the answer is sent
    // in full.
    socket->disconnectFromHost();
}

/**
 * Scripted HTTP server. A handler per "METHOD /path" (query ignored) writes the answer on the
 * socket, or nothing (a stalled server), or part of one. Unrouted requests get 404.
 */
class FakeHttpServer {
public:
    using Handler = std::function<void(const FakeRequest&, QTcpSocket*)>;

    FakeHttpServer() {
        // Port 0 lets the system pick a free port; url and port read it back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // One buffer per connection, shared with its readyRead handler, so a request split
                // across several reads is put back together.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { onData(socket, *buffer); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    quint16 port() const { return m_server.serverPort(); }

    // One handler per key; routing the same method and path again replaces the earlier handler.
    void route(const QByteArray& method, const QByteArray& path, Handler handler) {
        m_routes.insert(method + ' ' + path, std::move(handler));
    }
    void reply(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body,
               QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        // Status, body and headers are captured by value, so every matching request gets the same
        // answer.
        route(method, path, [status, body, headers](const FakeRequest&, QTcpSocket* socket) {
            respond(socket, status, body, headers);
        });
    }

    const QList<FakeRequest>& requests() const { return m_requests; }
    // Matches on the path without its query; e.g. a request for "/rest/x?a=1" counts for
    // "/rest/x".
    QList<FakeRequest> requestsTo(const QByteArray& path) const {
        QList<FakeRequest> out;
        for (const FakeRequest& r : m_requests) {
            if (r.path() == path) {
                out.append(r);
            }
        }
        return out;
    }
    void clearRequests() { m_requests.clear(); }

private:
    void onData(QTcpSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        // Loops so that several requests arriving in one read are each handled; it returns as soon
        // as the buffer holds no complete request.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            FakeRequest request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            // The request line is split on spaces: method first, target second; the protocol word
            // is ignored.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Lines without a colon, or starting with one, are skipped rather than taken as
                // headers.
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                    // Without a Content-Length header the body is taken as empty.
                    length = value.toLongLong();
                }
            }
            // Waits for more data until the whole body is there; e.g. headers ending at offset 100
            // with Content-Length 20 need 124 bytes buffered.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // Recorded before its handler runs, so a test facing a stalled handler still sees the
            // request.
            m_requests.append(request);
            const auto handler = m_routes.constFind(request.method + ' ' + request.path());
            if (handler != m_routes.constEnd()) {
                (*handler)(request, socket);
            } else {
                // Unrouted requests are still recorded, then answered with 404 and a small JSON
                // body before the connection closes.
                respond(socket, 404, R"({"message":"no route"})");
            }
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, Handler> m_routes;
    QList<FakeRequest> m_requests;
};

} // namespace backend_test
