/*
 * Implements the lookup and construction helpers of the request and response types, and the table
 * of reason phrases used when writing a status line. Header lookups scan the ordered pair list
 * linearly and compare names case-insensitively, so the stored spelling of a name never matters.
 * Every JSON constructor ends in jsonText, which sets the content type and takes over the body.
 */
#include "http_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Returns the value of the first matching entry. An absent header and a header sent with an empty
// value both yield an empty array; hasHeader tells the two apart.
QByteArray GatewayRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool GatewayRequest::hasHeader(QByteArrayView name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString GatewayRequest::queryValue(const QString& key) const {
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// Replaces the value of the first entry whose name matches in any case, keeping its position and
// its original spelling. A new pair is appended at the end only when no entry matches.
void GatewayResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append(qMakePair(name, value));
}

QByteArray GatewayResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

GatewayResponse GatewayResponse::json(int status, const QJsonValue& value) {
    // Objects and arrays are serialized directly, and null and undefined both become null. Any
    // other scalar is wrapped in a one-element array and the brackets are cut off: 42 gives [42],
    // then 42; the string a gives ["a"], then "a" with its quotes and escaping kept.
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isNull() || value.isUndefined())
        text = "null";
    else
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return jsonText(status, text);
}

GatewayResponse GatewayResponse::jsonText(int status, QByteArray text) {
    GatewayResponse response;
    response.status = status;
    // The content type is appended without checking for an existing one, since the response was
    // just default-constructed and its header list is empty.
    response.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    response.body = std::move(text);
    return response;
}

GatewayResponse GatewayResponse::empty(int status) {
    GatewayResponse response;
    response.status = status;
    return response;
}

QByteArray httpReasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 421:
        return "Misdirected Request";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // Codes missing from the table, such as 418, get the generic phrase "Status", so a status line
    // always has some reason phrase.
    default:
        return "Status";
    }
}
