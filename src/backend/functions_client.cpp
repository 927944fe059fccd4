/*
 * Calls edge functions and wraps every answer, whatever its status, in a FunctionResponse. invoke
 * POSTs a JSON object through SessionHttp, which sends the key as bearer only when it is a JWT.
 * get fetches through the plain HttpClient with none of the session's headers. Both build the
 * address with functionUrl, which throws std::invalid_argument for a name outside
 * [A-Za-z0-9_-]{1,100}, and both decode the body with FunctionResponse::from.
 */
#include "backend/functions_client.h"

#include "backend/backend_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <stdexcept>

using namespace Qt::StringLiterals;

FunctionResponse FunctionResponse::from(const HttpResponse& response) {
    FunctionResponse out;
    out.status = response.status;
    out.mediaType = response.mediaType();
    out.body = response.body;
    // Only the value "true", in any case and with surrounding spaces, sets relayError; a missing
    // header reads as empty and gives false.
    out.relayError = response.header("x-relay-error").trimmed().compare("true", Qt::CaseInsensitive) == 0;
    // mediaType is already lower case and has no parameters, so "Application/JSON; charset=utf-8"
    // matches, and so does "application/problem+json".
    if (out.mediaType == "application/json" || out.mediaType.endsWith("+json")) {
        // Scalars too: a one-element array takes them.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]", &error);
        // Malformed JSON leaves data undefined instead of throwing. An empty body becomes "[]"
        // with size 0 and also stays undefined.
        if (error.error == QJsonParseError::NoError && document.array().size() == 1) {
            out.data = document.array().first();
        }
    } else if (out.mediaType.startsWith("text/")) {
        // The text is decoded as UTF-8 whatever charset the header names.
        out.data = QString::fromUtf8(response.body);
    }
    return out;
}

FunctionsClient::FunctionsClient(QUrl baseUrl, SessionHttp http, HttpClient* plainHttp)
    : m_baseUrl(std::move(baseUrl))
    , m_http(std::move(http))
    , m_plainHttp(plainHttp) {}

QUrl FunctionsClient::functionUrl(const QString& name) const {
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,100}$"_s);
    if (!pattern.match(name).hasMatch()) {
        throw std::invalid_argument("invalid edge function name");
    }
    QUrl url = m_baseUrl;
    url.setPath(m_baseUrl.path() + u"/functions/v1/"_s + name);
    return url;
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, QJsonObject body,
                                                      std::chrono::milliseconds timeout) const {
    HttpRequest request;
    request.method = "POST";
    request.url = functionUrl(name);
    request.timeout = timeout;
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.header("Content-Type", "application/json");
    // A publishable key is not a JWT: the function gateway would refuse it as bearer.
    const HttpResponse response = co_await m_http.send(std::move(request), SessionHttp::KeyAsBearer::jwtOnly);
    co_return FunctionResponse::from(response);
}

QCoro::Task<FunctionResponse> FunctionsClient::get(QString name, std::chrono::milliseconds timeout,
                                                   qint64 maxBodyBytes) const {
    const QUrl url = functionUrl(name);
    // The guarded copy is checked only after functionUrl has validated the name. When the
    // HttpClient is gone, the call fails with the same "client closed" NetworkError that
    // HttpClient::send throws.
    QPointer<HttpClient> http = m_plainHttp;
    if (!http) {
        throw NetworkError(QNetworkReply::OperationCanceledError, u"client closed"_s);
    }
    // This goes straight to HttpClient::get, so no key or session header is added; error statuses
    // still return normally.
    const HttpResponse response = co_await http->get(url, timeout, maxBodyBytes);
    co_return FunctionResponse::from(response);
}
