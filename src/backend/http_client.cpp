#include "backend/http_client.h"

#include "backend/backend_error.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace {

enum class Ending { none, finished, destroyed, timedOut, tooLarge, refused };

// One request in flight: collects the body as it arrives (so a cap can stop it early), arms the
// total deadline, and resumes the awaiting coroutine exactly once, on whichever comes first: the
// end of the reply, its destruction (its manager went away), the deadline, or the cap.
// It lives in the coroutine frame; its destructor cuts every connection and discards the reply.
// The frame cannot end before the queued resumption ran, so that call never outlives its target.
class Exchange {
public:
    Exchange(QNetworkReply* reply, const HttpRequest& request)
        : m_reply(reply)
        , m_cap(request.maxBodyBytes)
        , m_sink(request.bodySink)
        , m_onHead(request.onHead)
        , m_bodyTimeout(request.bodyTimeout) {
        const std::chrono::milliseconds timeout = request.timeout;
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { drain(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context,
                         [this] { checkDeclaredLength(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] { end(Ending::finished); });
        QObject::connect(reply, &QObject::destroyed, &m_context, [this] { end(Ending::destroyed); });
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { end(Ending::timedOut); });
        m_timer.start(std::max(timeout, std::chrono::milliseconds(0)));
        m_phaseTimer.setSingleShot(true);
        QObject::connect(&m_phaseTimer, &QTimer::timeout, &m_context, [this] { end(Ending::timedOut); });
        if (request.headTimeout.count() > 0)
            m_phaseTimer.start(request.headTimeout);
        if (reply->isFinished()) {
            m_ending = Ending::finished;
        }
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    ~Exchange() {
        if (m_reply) {
            m_reply->disconnect(&m_context);
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
    }

    // The awaitable of the exchange (itself neither copyable nor movable).
    struct Ended {
        Exchange* exchange;
        bool await_ready() const noexcept { return exchange->m_ending != Ending::none; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { exchange->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Ended ended() { return Ended{this}; }

    Ending ending() const { return m_ending; }
    QNetworkReply* reply() const { return m_reply.data(); }
    QByteArray takeBody() { return std::move(m_body); }

    // After the reply finished: the bytes that arrived with the finish itself.
    void drainRest() { drain(); }
    bool overCap() const { return m_cap >= 0 && m_received > m_cap; }
    bool refused() const { return m_refused; }

private:
    void drain() {
        if (!m_reply || (m_ending != Ending::none && m_ending != Ending::finished)) {
            return;
        }
        headArrived();
        const QByteArray piece = m_reply->readAll();
        m_received += piece.size();
        if (overCap()) {
            end(Ending::tooLarge);
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_sink && status >= 200 && status <= 299) {
            if (!piece.isEmpty() && !m_refused && !m_sink(piece)) {
                m_refused = true;
                end(Ending::refused);
            }
            return;
        }
        m_body.append(piece);
    }

    void headArrived() {
        if (m_headSeen || !m_reply || m_ending != Ending::none)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_headSeen = true;
        m_phaseTimer.stop();
        if (m_bodyTimeout.count() > 0)
            m_phaseTimer.start(m_bodyTimeout);
        if (m_onHead)
            m_onHead(status.toInt());
    }

    void checkDeclaredLength() {
        headArrived();
        if (!m_reply || m_cap < 0) {
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_cap) {
            end(Ending::tooLarge);
        }
    }

    void end(Ending ending) {
        if (m_ending != Ending::none) {
            return;
        }
        if (ending == Ending::finished)
            headArrived();
        m_ending = ending;
        m_timer.stop();
        m_phaseTimer.stop();
        // Resumed from the event loop, never from inside the reply's or the timer's own signal:
        // the awaiting code may well delete the reply, its manager or this very exchange.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_waiter) {
                    std::exchange(m_waiter, {}).resume();
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    qint64 m_received = 0;
    qint64 m_cap;
    std::function<bool(QByteArrayView)> m_sink;
    std::function<void(int)> m_onHead;
    std::chrono::milliseconds m_bodyTimeout;
    bool m_headSeen = false;
    bool m_refused = false;
    Ending m_ending = Ending::none;
    std::coroutine_handle<> m_waiter;
    QTimer m_timer;
    QTimer m_phaseTimer; // the head's deadline, then the body's
    // Context of every connection above; declared last so it goes first.
    QObject m_context;
};

// Failures of the transport itself, as opposed to an HTTP answer with an error status.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const HttpHeader& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

QByteArray HttpResponse::mediaType() const {
    QByteArray type = header("content-type");
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0) {
        type.truncate(semicolon);
    }
    return type.trimmed().toLower();
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() {
    // Replies still running die with the manager; their awaiters are resumed with NetworkError.
    delete m_network;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const HttpHeader& header : std::as_const(request.headers)) {
        networkRequest.setRawHeader(header.first, header.second);
    }

    std::unique_ptr<QIODevice> source;
    if (request.bodySource) {
        source = request.bodySource();
        if (!source || !source->isReadable())
            throw NetworkError(QNetworkReply::UnknownContentError, u"body unreadable"_s);
        // A device of known size is sent as it is read; without the length the manager would buffer it.
        if (!source->isSequential())
            networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, source->size() - source->pos());
    }
    QNetworkReply* reply = nullptr;
    if (source) {
        reply = m_network->sendCustomRequest(networkRequest, request.method, source.get());
        // The reply reads it until it ends; it goes with the reply.
        source.release()->setParent(reply);
    } else {
        reply = request.method == "GET" && request.body.isEmpty()
                    ? m_network->get(networkRequest)
                    : m_network->sendCustomRequest(networkRequest, request.method, request.body);
    }
    // Nothing below touches `this`: the client may be gone when the reply ends.
    Exchange exchange(reply, request);
    co_await exchange.ended();

    switch (exchange.ending()) {
    case Ending::timedOut:
        throw TimeoutError();
    case Ending::tooLarge:
        throw BodyTooLargeError(request.maxBodyBytes);
    case Ending::destroyed:
        throw NetworkError(QNetworkReply::OperationCanceledError, u"client closed"_s);
    case Ending::refused:
        throw NetworkError(QNetworkReply::OperationCanceledError, u"body refused"_s);
    case Ending::none:
    case Ending::finished:
        break;
    }

    QNetworkReply* finished = exchange.reply();
    exchange.drainRest();
    if (exchange.overCap()) {
        throw BodyTooLargeError(request.maxBodyBytes);
    }
    if (exchange.refused()) {
        throw NetworkError(QNetworkReply::OperationCanceledError, u"body refused"_s);
    }
    const QVariant status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(finished->error()) || !status.isValid()) {
        const QNetworkReply::NetworkError error = finished->error() == QNetworkReply::NoError
                                                      ? QNetworkReply::UnknownNetworkError
                                                      : finished->error();
        throw NetworkError(error);
    }

    HttpResponse response;
    response.status = status.toInt();
    response.headers = finished->rawHeaderPairs();
    response.body = exchange.takeBody();
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, std::chrono::milliseconds timeout, qint64 maxBodyBytes) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    request.maxBodyBytes = maxBodyBytes;
    co_return co_await send(std::move(request));
}
