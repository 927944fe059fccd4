#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <stdexcept>

// Failures of the backend client. They are thrown by the client and caught at one boundary per
// screen or controller. None of their texts ever holds a token, a key or a URL with credentials.

// The request did not produce a complete answer: base of TimeoutError, NetworkError and
// BodyTooLargeError.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The total time limit of a request (connection, answer and body together) expired.
class TimeoutError : public TransportError {
public:
    TimeoutError()
        : TransportError(QStringLiteral("time limit expired")) {}
};

// Connection refused, name resolution, TLS, connection closed before the whole body arrived, or the
// client was closed while the request ran.
class NetworkError : public TransportError {
public:
    explicit NetworkError(QNetworkReply::NetworkError kind, const QString& message = {});
    QNetworkReply::NetworkError kind() const noexcept { return m_kind; }

private:
    QNetworkReply::NetworkError m_kind;
};

// The answer's body is larger than the cap the caller set; the transfer was aborted.
class BodyTooLargeError : public TransportError {
public:
    explicit BodyTooLargeError(qint64 limit)
        : TransportError(QStringLiteral("body larger than %1 bytes").arg(limit))
        , m_limit(limit) {}
    qint64 limit() const noexcept { return m_limit; }

private:
    qint64 m_limit;
};

// A refusal of the database (PostgREST error body: SQLSTATE or a REST code) or of the storage
// service. `code` is empty when the answer carried none (for instance an HTML error page).
class BackendError : public std::runtime_error {
public:
    BackendError(QString code, QString message, QString details, QString hint, int httpStatus);

    const QString& code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    const QString& details() const noexcept { return m_details; }
    const QString& hint() const noexcept { return m_hint; }
    int httpStatus() const noexcept { return m_httpStatus; }

    // The error of a failed database function call: {"code","message","details","hint"}.
    static BackendError fromPostgrest(int httpStatus, const QByteArray& body);
    // The error of a failed storage call: {"statusCode":"409","code","error","message"}; the
    // status inside the body wins over the HTTP status, which is 400 for most refusals.
    static BackendError fromStorage(int httpStatus, const QByteArray& body);

private:
    QString m_code;
    QString m_message;
    QString m_details;
    QString m_hint;
    int m_httpStatus;
};

// A refusal of the auth service, or an answer of it that is not what the call expects.
// `code` is the service's error code ("invalid_credentials", "over_email_send_rate_limit"...) or
// empty when the answer carried none; `status` is the HTTP status (0 when not from an answer).
class AuthError : public std::runtime_error {
public:
    AuthError(QString message, QString code = {}, int status = 0);

    const QString& message() const noexcept { return m_message; }
    const QString& code() const noexcept { return m_code; }
    int status() const noexcept { return m_status; }
    // The service failed rather than refused: the session is kept and the call may be retried.
    bool isRetryable() const noexcept {
        return (m_status >= 500 && m_status <= 504) || (m_status >= 520 && m_status <= 530);
    }

    // Reads the three error shapes of the auth service:
    //   {"code":"invalid_credentials","message":"…"}            (API version 2024-01-01)
    //   {"code":400,"error_code":"invalid_credentials","msg":"…"} (legacy)
    //   {"error":"invalid_grant","error_description":"…"}         (OAuth style)
    static AuthError fromResponse(int httpStatus, const QByteArray& body);

private:
    QString m_message;
    QString m_code;
    int m_status;
};
