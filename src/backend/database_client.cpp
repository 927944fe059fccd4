/*
 * Sends database function calls over the shared SessionHttp and turns the answers into JSON
 * values. rpc checks both names, then POSTs the parameters as compact JSON to <base
 * path>/rest/v1/rpc/<name>, with the schema in Content-Profile and the answer capped at the size
 * given at construction. A non-success status goes to BackendError::fromPostgrest, and a success
 * goes to parseValue.
 */
#include "backend/database_client.h"

#include "backend/backend_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Function and schema names are identifiers; anything else could reach another path or header.
bool isIdentifier(const QString& name) {
    // The {0,62} tail caps names at 63 characters: "get_user" matches, while "a/b", "a b" and an
    // empty name do not.
    static const QRegularExpression pattern(u"^[A-Za-z_][A-Za-z0-9_]{0,62}$"_s);
    return pattern.match(name).hasMatch();
}

} // namespace

DatabaseClient::DatabaseClient(QUrl baseUrl, SessionHttp http, qint64 maxAnswerBytes)
    : m_baseUrl(std::move(baseUrl))
    , m_http(std::move(http))
    , m_maxAnswerBytes(maxAnswerBytes) {}

QJsonValue DatabaseClient::parseValue(int status, const QByteArray& body) {
    // Leading whitespace is skipped only to choose the parse path; the whole body is still what
    // gets parsed.
    const auto first =
        std::find_if(body.cbegin(), body.cend(), [](char c) { return !std::isspace(uchar(c)); });
    // An empty or all-whitespace body gives JSON null, the "no value" result.
    if (first == body.cend()) {
        return QJsonValue(QJsonValue::Null);
    }
    QJsonParseError error{};
    if (*first == '{' || *first == '[') {
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError) {
            throw BackendError({}, u"Invalid JSON answer"_s, {}, {}, status);
        }
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // QJsonDocument reads only objects and arrays; a one-element array also takes scalars.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    // A body of "42" becomes "[42]" and yields 42, while "1,2" parses as two elements and fails
    // the size check.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        throw BackendError({}, u"Invalid JSON answer"_s, {}, {}, status);
    }
    return document.array().first();
}

QCoro::Task<QJsonValue> DatabaseClient::rpc(QString name, QJsonObject params, QString schema,
                                            std::chrono::milliseconds timeout) const {
    // Checked before any request is built, so a bad name never reaches the network.
    if (!isIdentifier(name) || !isIdentifier(schema)) {
        throw std::invalid_argument("invalid database function or schema name");
    }
    HttpRequest request;
    request.method = "POST";
    request.url = m_baseUrl;
    request.url.setPath(m_baseUrl.path() + u"/rest/v1/rpc/"_s + name);
    request.timeout = timeout;
    request.maxBodyBytes = m_maxAnswerBytes;
    request.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    request.header("Content-Type", "application/json")
        .header("Accept", "application/json")
        .header("Content-Profile", schema.toUtf8());
    const HttpResponse response = co_await m_http.send(std::move(request));
    if (!response.isSuccess()) {
        throw BackendError::fromPostgrest(response.status, response.body);
    }
    co_return parseValue(response.status, response.body);
}
