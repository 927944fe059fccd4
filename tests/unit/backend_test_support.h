#pragma once

// Helpers of the backend client's tests: a scripted HTTP server on 127.0.0.1 (free port) and a way
// to run a task to its end under a safety limit.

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

// Readable QString values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* out) {
    *out << '"' << value.toStdString() << '"';
}

namespace backend_test {

// One parsed request as the server saw it; headers keep their received order and case, and a
// repeated header stays as separate entries.
struct FakeRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Target up to the first '?', so "/rest/v1/x?a=1" gives "/rest/v1/x"; a target without '?'
    // comes back whole.
    QByteArray path() const {
        const qsizetype q = target.indexOf('?');
        return q < 0 ? target : target.left(q);
    }
    // Everything after the first '?', so "/a?b=1?c" gives "b=1?c"; empty both when there is no '?'
    // and when the target ends in '?'.
    QByteArray query() const {
        const qsizetype q = target.indexOf('?');
        return q < 0 ? QByteArray() : target.mid(q + 1);
    }
    // Value of the first header whose name matches ignoring case, so a later duplicate is never
    // returned; an absent header gives an empty array, the same as a present empty value, which is
    // why hasHeader exists.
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
    // A body that is empty, malformed or a JSON array yields an empty object rather than an error.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reason phrase for the status line; any status not listed gets "Status".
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
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    // A caller's own Content-Type wins: the default is added only when no header of that name, in
    // any case, was given.
    bool hasType = false;
    for (const auto& h : headers) {
        hasType = hasType || h.first.compare("content-type", Qt::CaseInsensitive) == 0;
        out += h.first + ": " + h.second + "\r\n";
    }
    // A 204 gets no type, no length and no body, whatever body is passed.
    if (!hasType && !contentType.isEmpty() && status != 204) {
        out += "Content-Type: " + contentType + "\r\n";
    }
    if (status != 204) {
        // Length in bytes of the body, e.g. 22 for {"message":"no route"}.
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // The header tells the client not to reuse the connection; respond also closes it from this
    // side.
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
    // disconnectFromHost lets queued bytes be written before the socket closes, so the answer is
    // not cut off.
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
        // Port 0 lets the system choose a free port; url() and port() read it back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several. Each socket gets its own buffer, shared with its readyRead lambda, so a
            // request split over several reads is put back together.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { onData(socket, *buffer); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    quint16 port() const { return m_server.serverPort(); }

    // The key is "METHOD path" without the query; routing the same key again replaces the earlier
    // handler.
    void route(const QByteArray& method, const QByteArray& path, Handler handler) {
        m_routes.insert(method + ' ' + path, std::move(handler));
    }
    // Shorthand for a handler that gives every matching request the same status, body and headers,
    // then closes.
    void reply(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body,
               QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        route(method, path, [status, body, headers](const FakeRequest&, QTcpSocket* socket) {
            respond(socket, status, body, headers);
        });
    }

    const QList<FakeRequest>& requests() const { return m_requests; }
    // Matches on path only, so requests with any method or query are included, in arrival order.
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
    // Loops so that several requests arriving in one read are all handled; returns to wait for
    // more bytes when the header block or the body is still incomplete.
    void onData(QTcpSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            FakeRequest request;
            // Splitting on '\n' and trimming each line strips the '\r' of CRLF.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            // "POST /auth/v1/verify HTTP/1.1" gives method POST and target /auth/v1/verify; a
            // missing part becomes an empty array.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Skips lines with no ':' or with nothing before it.
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                    // toLongLong gives 0 for a value that is not a number, so such a request is
                    // read as having no body.
                    length = value.toLongLong();
                }
            }
            // Suppose the header block ends at index 100 with Content-Length 22: the request needs
            // 126 bytes buffered, and with fewer it waits for the next readyRead.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            // Drops exactly this request's bytes, so anything after it stays for the next round of
            // the loop.
            buffer.remove(0, end + 4 + length);
            // Recorded before dispatch, so unrouted and stalled requests still appear in
            // requests().
            m_requests.append(request);
            const auto handler = m_routes.constFind(request.method + ' ' + request.path());
            if (handler != m_routes.constEnd()) {
                (*handler)(request, socket);
            } else {
                // A test that forgot a route sees this 404 and a closed connection.
                respond(socket, 404, R"({"message":"no route"})");
            }
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, Handler> m_routes;
    QList<FakeRequest> m_requests;
};

// The end of a task: its value, or the exception it ended with; `done` false if it had not ended
// within the safety limit.
template <typename T> struct Outcome {
    bool done = false;
    // Empty whenever error is set or done is false.
    std::optional<T> value;
    std::exception_ptr error;
};

// A void task produces no value, so this form keeps only done and error.
template <> struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

// Catches whatever exception the task ends with, so a failure never escapes into the event loop.
// The shared_ptr keeps the Outcome alive even if the caller drops its copy first.
template <typename T> QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set after value or error, so a caller that sees done finds them already stored.
    out->done = true;
}

// Runs the event loop until the condition holds or the limit passes; returns the condition.
inline bool spinUntil(const std::function<bool()>& condition, int limitMs = 10000) {
    // The limit is wall time, checked only between event rounds; a condition that already holds
    // returns true without processing any events.
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Waits up to 20 ms for an event, so the loop sleeps rather than spinning hot while
        // sockets and timers are idle.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // As QTest::qWait does: objects given to deleteLater() go too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs events for a fixed time whatever happens, e.g. so a late answer can arrive and be seen to
// be ignored.
inline void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    // The returned Task<> is dropped; the coroutine's progress is read only through out.
    settleInto(std::move(task), out);
    return out;
}

template <typename T> Outcome<T> run(QCoro::Task<T> task, int limitMs = 10000) {
    auto out = start(std::move(task));
    // The result of spinUntil is not needed: a timeout shows as done == false in the returned
    // copy.
    spinUntil([&] { return out->done; }, limitMs);
    // A copy, so a later end of the task cannot change what the test holds.
    return *out;
}

// The exception of an outcome as E; fails the test when the task did not end with an E.
template <typename E, typename T> std::optional<E> errorAs(const Outcome<T>& outcome) {
    if (!outcome.done) {
        ADD_FAILURE() << "the task did not end";
        return std::nullopt;
    }
    if (!outcome.error) {
        ADD_FAILURE() << "the task ended without an error";
        return std::nullopt;
    }
    // Rethrowing is how the type is matched: an E, or anything derived from E, is returned as a
    // copy of type E.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "the task ended with another error: " << typeid(other).name() << " " << other.what();
    } catch (...) {
        ADD_FAILURE() << "the task ended with an unknown error";
    }
    return std::nullopt;
}

// The value of an outcome; fails the test when it ended with an error or did not end.
template <typename T> T valueOf(const Outcome<T>& outcome) {
    // T must be default-constructible, since every failure path records a test failure and returns
    // T{} so the test keeps running.
    if (!outcome.done) {
        ADD_FAILURE() << "the task did not end";
        return T{};
    }
    if (outcome.error) {
        // An exception not derived from std::exception is not caught here and propagates out of
        // valueOf into the test.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the task failed: " << typeid(error).name() << " " << error.what();
        }
        return T{};
    }
    return *outcome.value;
}

// The void counterpart of valueOf: true only for a task that ended without an exception.
inline bool succeeded(const Outcome<void>& outcome) {
    if (!outcome.done) {
        ADD_FAILURE() << "the task did not end";
        return false;
    }
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the task failed: " << typeid(error).name() << " " << error.what();
        }
        return false;
    }
    return true;
}

} // namespace backend_test
