#pragma once

#include "backend/session_http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QUrl>

// An edge function's answer, whatever its status.
struct FunctionResponse {
    int status = 0;
    // Media type without parameters, lower case ("application/json").
    QByteArray mediaType;
    QByteArray body;
    // The decoded body: the JSON value for a JSON media type (undefined when the text is not JSON),
    // the text for "text/*", undefined otherwise.
    QJsonValue data = QJsonValue::Undefined;
    // The platform's relay failed before the function ran ("x-relay-error: true").
    bool relayError = false;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    static FunctionResponse from(const HttpResponse& response);
};

/**
 * Calls the backend's edge functions (/functions/v1/<name>). Any status is an answer; only
 * transport failures throw (TransportError).
 */
class FunctionsClient {
public:
    FunctionsClient(QUrl baseUrl, SessionHttp http, HttpClient* plainHttp);

    // POST of a JSON object with the session (or the key when nobody is signed in).
    QCoro::Task<FunctionResponse> invoke(QString name, QJsonObject body,
                                         std::chrono::milliseconds timeout = kDefaultRequestTimeout) const;

    // GET without credentials or headers of the program's own.
    QCoro::Task<FunctionResponse> get(QString name,
                                      std::chrono::milliseconds timeout = kDefaultRequestTimeout,
                                      qint64 maxBodyBytes = -1) const;

    QUrl functionUrl(const QString& name) const;

private:
    QUrl m_baseUrl;
    SessionHttp m_http;
    QPointer<HttpClient> m_plainHttp;
};
