#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QIODevice;
class QNetworkAccessManager;

// Used where a caller sets no time limit of its own, so that no request can wait forever.
inline constexpr std::chrono::milliseconds kDefaultRequestTimeout{std::chrono::seconds(30)};

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<HttpHeader> headers;
    QByteArray body;
    // Total limit: connection, answer and body together.
    std::chrono::milliseconds timeout = kDefaultRequestTimeout;
    // When positive: the status line and headers must arrive within this time of the send, and then the
    // body within bodyTimeout (when positive) of the head (TimeoutError); the total limit holds as well.
    std::chrono::milliseconds headTimeout{0};
    std::chrono::milliseconds bodyTimeout{0};
    // Called once with the status as soon as the head arrives, before any body cap or deadline can end
    // the exchange (a refusal is seen even when its body is never read).
    std::function<void(int status)> onHead;
    // Largest body accepted, in bytes; a larger one aborts the transfer. Negative: no cap.
    qint64 maxBodyBytes = -1;
    // When set, the body of a 2xx answer is handed over piece by piece as it arrives instead of being kept in
    // HttpResponse::body (large downloads go to disk); the cap still counts every byte. Returning false stops
    // the transfer, which then fails with NetworkError (OperationCanceledError).
    std::function<bool(QByteArrayView piece)> bodySink;
    // When set, the body is read from the device this opens (a file) instead of `body`, piece by piece
    // while it is sent, so that a large upload never sits in memory. Called once per send, so a retry
    // reads from the start again; a null or unreadable device fails the send (NetworkError).
    std::function<std::unique_ptr<QIODevice>()> bodySource;

    HttpRequest& header(QByteArray name, QByteArray value) {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
};

// Any answer the server gave, whatever its status (a 302 or a 500 is an answer, not an error).
struct HttpResponse {
    int status = 0;
    QList<HttpHeader> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    // The media type without parameters, lower case ("application/json").
    QByteArray mediaType() const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

/**
 * The one HTTP client of the program, on QNetworkAccessManager. Every request has a total deadline
 * (a timer aborts it: TimeoutError), redirects are never followed (a 3xx is returned as it is),
 * bodies may be capped (BodyTooLargeError), and transport failures are NetworkError. Cookies are
 * neither sent nor stored.
 *
 * Every request ends, with an answer or one of those errors, also when the client is destroyed
 * while it runs (NetworkError). send() is virtual so that tests can serve fixed answers.
 */
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    virtual QCoro::Task<HttpResponse> send(HttpRequest request);

    // GET with no header of the program's own and no credentials.
    QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds timeout = kDefaultRequestTimeout,
                                  qint64 maxBodyBytes = -1);

private:
    QNetworkAccessManager* m_network;
};
