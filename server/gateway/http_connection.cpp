/*
 * Serves HTTP/1.1 on one accepted socket as a state machine. Head parses a request head; Body or
 * the Chunk states collect the body into memory or a spool file; Handling waits for the handler
 * coroutine. send then either returns to Head for the next kept-alive request or closes. A refusal
 * made before the body is read goes through Draining, which discards input for a while so the
 * answer is not lost to a reset. One single-shot timer carries every deadline, and its expiry acts
 * by state. finish is the common teardown, while a websocket upgrade hands the socket to the
 * handlers instead.
 */
#include "http_connection.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

constexpr qsizetype kMaxHeadBytes = 32 * 1024;
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr int kMaxHeaderCount = 100;
constexpr int kIdleMilliseconds = 65'000; // keep-alive connection waiting for its next request
// A body must arrive within this time plus its length at the slowest pace accepted.
constexpr qint64 kBodyBaseMilliseconds = 30'000;
// With the base time, a 10 MiB body gets 30000 + 10485760 * 1000 / 262144 = 70000 ms.
constexpr qint64 kSlowestBodyBytesPerSecond = 256 * 1024;
constexpr int kDrainMilliseconds = 5'000;
constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool containsToken(const QByteArray& headerValue, QByteArrayView token) {
    for (const QByteArray& part : headerValue.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray errorBody(const QByteArray& message) {
    return "{\"message\":\"" + message + "\"}";
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpHandlers& handlers, const HttpLimits& limits,
                               QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handlers(handlers)
    , m_limits(limits) {
    // The connection owns the socket from here, so deleting the connection deletes the socket
    // unless an upgrade takes it back first.
    m_socket->setParent(this);
    // Bytes a client sends while its previous request is handled wait in the kernel, not in memory here.
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_timer.setSingleShot(true);
    // Handling has no deadline here, so a slow handler keeps the connection open. When Draining
    // expires the connection closes gracefully, when Closing expires the end is forced, and an
    // expiry while a head or body is still arriving aborts the socket.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state == State::Draining) {
            closeAfterWrite();
        } else if (m_state == State::Closing) {
            finish();
        } else if (m_state != State::Handling) {
            m_socket->abort();
            finish();
        }
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            finish();
    });
    // The first head is due within the head time of the accept.
    m_headStarted = true;
    m_timer.start(m_limits.headSeconds * 1000);
    // Queued so that bytes buffered before readyRead was connected are still read.
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::startBodyDeadline(qint64 length) {
    const qint64 ms = kBodyBaseMilliseconds + length * 1000 / kSlowestBodyBytesPerSecond;
    // Clamped because QTimer takes its interval as an int of milliseconds.
    m_timer.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

bool HttpConnection::takeBody(const QByteArray& part) {
    // m_bodySize counts every byte taken, which lets readChunked hold the sum of all chunks to the
    // policy limit.
    m_bodySize += part.size();
    if (!m_spool) {
        m_request.body.append(part);
        return true;
    }
    if (m_spool->write(part) == part.size())
        return true;
    refuse(500, "The request body cannot be stored");
    return false;
}

void HttpConnection::finish() {
    if (m_detached)
        return;
    // Set first so the abort, and any signal it triggers, cannot re-enter teardown. deleteLater
    // lets callers still on the stack return before the object goes.
    m_detached = true;
    m_timer.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    deleteLater();
}

void HttpConnection::process() {
    if (m_detached)
        return;
    // Runs states until one needs more input or waits on the handler. Handling and Closing read
    // nothing, so a client's next bytes stay in the socket buffer meanwhile.
    for (;;) {
        switch (m_state) {
        case State::Head:
            if (!readHead())
                return;
            break;
        case State::Body: {
            const QByteArray part = m_socket->read(std::min(m_remaining, kReadBufferBytes));
            if (part.isEmpty())
                return;
            if (!takeBody(part))
                return;
            m_remaining -= part.size();
            if (m_remaining == 0)
                startHandling();
            break;
        }
        case State::ChunkSize:
        case State::ChunkData:
        case State::ChunkDataEnd:
        case State::ChunkTrailer:
            if (!readChunked())
                return;
            break;
        case State::Draining: {
            const QByteArray dropped = m_socket->read(64 * 1024);
            if (dropped.isEmpty())
                return;
            m_drainBudget -= dropped.size();
            if (m_drainBudget <= 0) {
                closeAfterWrite();
                return;
            }
            break;
        }
        case State::Handling:
        case State::Closing:
            return;
        }
    }
}

bool HttpConnection::readHead() {
    // Peeking leaves the head in the buffer until it is complete. The extra four bytes let a head
    // of exactly kMaxHeadBytes be found together with its terminating blank line.
    const QByteArray peeked = m_socket->peek(kMaxHeadBytes + 4);
    if (peeked.isEmpty())
        return false;
    if (!m_headStarted) { // the first byte of a kept-alive connection's next request
        m_headStarted = true;
        m_timer.start(m_limits.headSeconds * 1000);
    }
    // Tolerate blank lines between requests, as RFC 9112 asks.
    if (peeked.startsWith("\r\n")) {
        m_socket->read(2);
        return true;
    }
    // end points at the CRLF CRLF. parseHead gets the head through the last header's own CRLF (end
    // + 2), and end + 4 bytes are consumed along with it.
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        if (peeked.size() > kMaxHeadBytes)
            refuse(431, "Request header fields too large");
        return false;
    }
    GatewayRequest request;
    request.peer = m_socket->peerAddress();
    QByteArray error;
    if (!parseHead(peeked.left(end + 2), request, error)) {
        m_socket->read(end + 4);
        refuse(400, error);
        return false;
    }

    // An upgrade passes the same head checks as any request, plus checkUpgrade. On success the
    // socket leaves this object with an unlimited read buffer (0), and process stops because
    // m_detached is set.
    if (request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        std::optional<GatewayResponse> refusal = m_handlers.checkHead(request);
        if (!refusal)
            refusal = m_handlers.checkUpgrade(request);
        if (!refusal) {
            // The handshake bytes are still unread: the websocket side reads them itself.
            m_detached = true;
            m_timer.stop();
            disconnect(m_socket, nullptr, this, nullptr);
            m_socket->setParent(nullptr);
            m_socket->setReadBufferSize(0);
            m_handlers.adoptUpgrade(request, m_socket);
            deleteLater();
            return false;
        }
        m_socket->read(end + 4);
        m_keepAlive = false;
        refusal->closeConnection = true;
        m_state = State::Handling;
        send(*refusal);
        return false;
    }

    m_socket->read(end + 4);
    // An HTTP/1.0 head already carries a "connection: close" added by parseHead unless it asked
    // for keep-alive.
    m_keepAlive = !containsToken(request.header("connection"), "close");
    m_headRequest = request.method == "HEAD";
    m_request = std::move(request);

    const QByteArray transferEncoding = m_request.header("transfer-encoding");
    const QByteArray contentLength = m_request.header("content-length");
    m_policy = m_handlers.bodyPolicy(m_request);
    m_bodySize = 0;
    m_spool.reset();
    if (!transferEncoding.isEmpty()) {
        if (!contentLength.isEmpty()) {
            refuse(400, "Both Content-Length and Transfer-Encoding");
            return false;
        }
        // Only the single coding "chunked" is accepted; "gzip, chunked" gets 501.
        if (transferEncoding.trimmed().compare("chunked", Qt::CaseInsensitive) != 0) {
            refuse(501, "Unsupported Transfer-Encoding");
            return false;
        }
        // A chunked body's length is unknown, so a head refusal drains up to kMaxDrainBytes, and
        // the deadline takes the policy limit as the expected length.
        if (refusedByHead(kMaxDrainBytes) || !openSpool())
            return false;
        // 100 Continue is sent only after the head checks pass, so a refused client is never
        // invited to send its body.
        if (containsToken(m_request.header("expect"), "100-continue"))
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        startBodyDeadline(m_policy.limit);
        m_state = State::ChunkSize;
        return true;
    }
    qint64 length = 0;
    if (!contentLength.isEmpty()) {
        bool ok = false;
        const QByteArray digits = contentLength.trimmed();
        const bool numeric = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; });
        if (!numeric) {
            refuse(400, "Invalid Content-Length");
            return false;
        }
        // Eighteen digits always fit in qint64 (999999999999999999 is below 2^63). A longer number
        // is taken as too large without parsing.
        length = digits.size() > 18 ? -1 : digits.toLongLong(&ok);
        if (length < 0 || !ok) {
            refuseAndDrain(m_policy.tooLarge);
            return false;
        }
    }
    // A declared length over the limit is answered with tooLarge, and that many bytes, at most
    // kMaxDrainBytes, are drained.
    if (length > m_policy.limit) {
        m_remaining = length;
        refuseAndDrain(m_policy.tooLarge);
        return false;
    }
    if (refusedByHead(length))
        return false;
    if (length == 0) {
        startHandling();
        return true;
    }
    if (!openSpool())
        return false;
    if (containsToken(m_request.header("expect"), "100-continue"))
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    if (!m_spool)
        m_request.body.reserve(std::min<qint64>(length, kReadBufferBytes)); // a promise is not a body yet
    m_remaining = length;
    startBodyDeadline(length);
    m_state = State::Body;
    return true;
}

bool HttpConnection::refusedByHead(qint64 bodyLength) {
    std::optional<GatewayResponse> refusal = m_handlers.checkHead(m_request);
    if (!refusal)
        return false;
    if (bodyLength > 0) {
        m_remaining = bodyLength;
        refuseAndDrain(*refusal);
    } else {
        m_keepAlive = false;
        m_state = State::Handling;
        send(*refusal);
    }
    return true;
}

bool HttpConnection::parseHead(const QByteArray& head, GatewayRequest& request, QByteArray& error) const {
    // The head ends with "\r\n", so the split leaves an empty last element, and both loops stop
    // before it. For example, "GET / HTTP/1.1\r\nHost: a\r\n" gives "GET / HTTP/1.1\r", "Host:
    // a\r" and "".
    const QList<QByteArray> lines = head.split('\n');
    if (lines.size() < 2) {
        error = "Malformed request";
        return false;
    }
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].endsWith('\r')) {
            error = "Bare line feed in request head";
            return false;
        }
    }
    const QByteArray requestLine = lines.first().chopped(1);
    const QList<QByteArray> parts = requestLine.split(' ');
    // The target must be in origin form, starting with '/'. A full URL or "*" is refused, as is
    // any version other than 1.1 and 1.0.
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        error = "Malformed request line";
        return false;
    }
    request.method = parts[0];
    request.target = parts[1];
    for (char c : request.target) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            error = "Malformed request target";
            return false;
        }
    }
    const qsizetype question = request.target.indexOf('?');
    request.rawPath = question < 0 ? request.target : request.target.left(question);
    // path is percent-decoded for routing, while rawPath keeps the bytes as sent.
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    if (question >= 0)
        request.query.setQuery(QString::fromLatin1(request.target.mid(question + 1)));

    int count = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray line = lines[i].chopped(1);
        if (line.isEmpty())
            break;
        if (line.startsWith(' ') || line.startsWith('\t')) {
            error = "Folded header lines are not accepted";
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            error = "Malformed header line";
            return false;
        }
        if (++count > kMaxHeaderCount) {
            error = "Too many header lines";
            return false;
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Control characters (a bare CR above all) have no place in a field value (RFC 9110, 5.5).
        if (std::any_of(value.begin(), value.end(), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return (byte < 0x20 && c != '\t') || byte == 0x7f;
            })) {
            error = "Control character in a header value";
            return false;
        }
        // Names are stored lowercase to match the lowercase names passed to header(). Values keep
        // their case, with outer whitespace trimmed.
        request.headers.append(qMakePair(line.left(colon).toLower(), value));
    }
    // An HTTP/1.0 client keeps the connection only if it asks for keep-alive; otherwise this added
    // header makes readHead close after the answer.
    if (parts[2] == "HTTP/1.0" && !containsToken(request.header("connection"), "keep-alive"))
        request.headers.append(qMakePair(QByteArray("connection"), QByteArray("close")));
    return true;
}

bool HttpConnection::readChunked() {
    switch (m_state) {
    case State::ChunkSize:
    case State::ChunkDataEnd:
    case State::ChunkTrailer: {
        // The line states wait for a whole line. More than 4096 buffered bytes with no line feed
        // cannot be a valid size line, terminator or trailer line; readLine(4097) reads at most
        // those 4096.
        if (!m_socket->canReadLine()) {
            if (m_socket->bytesAvailable() > 4096)
                refuse(400, "Malformed chunked body");
            return false;
        }
        const QByteArray line = m_socket->readLine(4097).trimmed();
        if (m_state == State::ChunkDataEnd) {
            if (!line.isEmpty()) {
                refuse(400, "Malformed chunked body");
                return false;
            }
            m_state = State::ChunkSize;
            return true;
        }
        if (m_state == State::ChunkTrailer) {
            // Trailer lines are read and dropped, and the empty line after them ends the body.
            if (line.isEmpty())
                startHandling();
            return true;
        }
        QByteArray size = line;
        const qsizetype semicolon = size.indexOf(';');
        if (semicolon >= 0)
            size.truncate(semicolon);
        bool ok = false;
        // Extensions after ';' were cut, so "1a;name=x" gives 26. More than fifteen hex digits is
        // malformed, which keeps the value well inside qint64.
        const qint64 length = size.trimmed().size() > 15 ? -1 : size.trimmed().toLongLong(&ok, 16);
        if (!ok || length < 0) {
            refuse(400, "Malformed chunk size");
            return false;
        }
        // The limit holds for the sum of all chunks so far, not for each chunk alone.
        if (m_bodySize + length > m_policy.limit) {
            m_remaining = kMaxDrainBytes;
            refuseAndDrain(m_policy.tooLarge);
            return false;
        }
        m_remaining = length;
        // A zero-size chunk ends the data and leads to the trailer section. A nonzero chunk is
        // followed by its own CRLF, checked in ChunkDataEnd.
        m_state = length == 0 ? State::ChunkTrailer : State::ChunkData;
        return true;
    }
    case State::ChunkData: {
        const QByteArray part = m_socket->read(std::min(m_remaining, kReadBufferBytes));
        if (part.isEmpty())
            return false;
        if (!takeBody(part))
            return false;
        m_remaining -= part.size();
        if (m_remaining == 0)
            m_state = State::ChunkDataEnd;
        return true;
    }
    default:
        return false;
    }
}

bool HttpConnection::openSpool() {
    if (m_policy.spoolDirectory.isEmpty())
        return true;
    m_spool =
        std::make_shared<QTemporaryFile>(m_policy.spoolDirectory + QLatin1String("/upload-XXXXXX.part"));
    if (m_spool->open())
        return true;
    m_spool.reset();
    refuse(500, "The request body cannot be stored");
    return false;
}

void HttpConnection::startHandling() {
    m_state = State::Handling;
    m_timer.stop();
    if (m_spool) {
        // A body that cannot be fully flushed to disk is refused rather than handed on.
        if (!m_spool->flush()) {
            m_spool.reset();
            refuse(500, "The request body cannot be stored");
            return;
        }
        m_request.bodyFile = std::move(m_spool);
    }
    if (!m_keepAlive || containsToken(m_request.header("connection"), "close"))
        m_keepAlive = false;
    QPointer<HttpConnection> self(this);
    // The handler may finish after the connection is gone. The QPointer and m_detached keep its
    // answer from touching a deleted or detached connection.
    QCoro::connect(m_handlers.handle(std::move(m_request)), this, [self](GatewayResponse response) {
        if (self && !self->m_detached)
            self->send(response);
    });
    m_request = GatewayRequest();
}

void HttpConnection::send(const GatewayResponse& response) {
    if (response.dropWithoutAnswer) {
        // A head promising a body that never comes: clients see a broken answer. Closing without any byte,
        // or within the head, lets some clients (QNetworkAccessManager 6.4 on a reused connection) silently
        // send the request again.
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                        "64\r\n\r\n{");
        closeAfterWrite();
        return;
    }
    // A delayed body always ends the connection, because its tail is written from a timer outside
    // the state machine.
    const bool close = !m_keepAlive || response.closeConnection || response.bodyDelayMs > 0;
    QByteArray out;
    out.reserve(256 + response.body.size());
    out +=
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + httpReasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        // A value with a line break would split the answer: never sent, whatever stored it.
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; }))
            continue;
        out += name + ": " + value + "\r\n";
    }
    // 1xx, 204 and 304 answers carry no body and no Content-Length. A HEAD answer keeps the
    // Content-Length of the body it omits.
    const bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
    if (!bodyless)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    // The head and the first body byte go out now, the rest after bodyDelayMs, and then the
    // connection closes. A one-byte body is sent whole instead.
    if (response.bodyDelayMs > 0 && !bodyless && !m_headRequest && response.body.size() > 1) {
        out += response.body.left(1);
        m_socket->write(out);
        QPointer<HttpConnection> self(this);
        QTimer::singleShot(response.bodyDelayMs, this, [self, rest = response.body.mid(1)] {
            if (!self || !self->m_socket)
                return;
            self->m_socket->write(rest);
            self->closeAfterWrite();
        });
        return;
    }
    if (!bodyless && !m_headRequest)
        out += response.body;
    m_socket->write(out);
    if (close) {
        closeAfterWrite();
        return;
    }
    // The connection is kept alive: the next head's timer starts at that head's first byte, and
    // until then the idle time applies. The queued process picks up any bytes already pipelined.
    m_state = State::Head;
    m_headStarted = false;
    m_timer.start(kIdleMilliseconds);
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::refuse(int status, const QByteArray& message) {
    // Every refusal closes the connection after its answer.
    m_keepAlive = false;
    m_state = State::Handling;
    send(GatewayResponse::jsonText(status, errorBody(message)));
}

void HttpConnection::refuseAndDrain(GatewayResponse response) {
    // Answer at once, then keep reading (and discarding) for a while: closing a socket with unread input
    // makes the kernel reset the connection, and the client would never see the answer.
    m_keepAlive = false;
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + httpReasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.body;
    m_socket->write(out);
    // Drains what is left of the body when that is known, else kMaxDrainBytes, and never more than
    // that: a remainder of 1000 bytes gives a budget of 1000.
    m_drainBudget = qMin(m_remaining > 0 ? m_remaining : kMaxDrainBytes, kMaxDrainBytes);
    m_state = State::Draining;
    m_timer.start(kDrainMilliseconds);
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::closeAfterWrite() {
    m_state = State::Closing;
    m_timer.start(kDrainMilliseconds);
    // disconnectFromHost closes once pending bytes are written. If that takes longer than
    // kDrainMilliseconds, the Closing timeout aborts the socket through finish.
    m_socket->disconnectFromHost();
}
