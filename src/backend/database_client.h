#pragma once

#include "backend/session_http.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

/**
 * Calls the database functions of the backend's REST interface (POST /rest/v1/rpc/<name>) with
 * named parameters in a schema. A success gives the function's JSON value (null for no value); a
 * refusal is a BackendError with the database's code (SQLSTATE or REST code), message, details and
 * hint; transport failures are TransportError.
 */
class DatabaseClient {
public:
    static constexpr qint64 defaultMaxAnswerBytes = 64 * 1024 * 1024;

    // Answers larger than maxAnswerBytes fail with BodyTooLargeError.
    DatabaseClient(QUrl baseUrl, SessionHttp http, qint64 maxAnswerBytes = defaultMaxAnswerBytes);

    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params, QString schema = QStringLiteral("public"),
                                std::chrono::milliseconds timeout = kDefaultRequestTimeout) const;

    // The JSON value of a successful answer: any JSON text (scalars included), null when empty.
    // Anything else is a BackendError with an empty code.
    static QJsonValue parseValue(int status, const QByteArray& body);

private:
    QUrl m_baseUrl;
    SessionHttp m_http;
    qint64 m_maxAnswerBytes;
};
