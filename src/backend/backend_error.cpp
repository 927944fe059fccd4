/*
 * Builds the backend client's error objects from failed answers. The helpers turn a body into a
 * JSON object (empty when it is not one) and a field into text, so a missing or oddly typed field
 * becomes an empty string instead of a throw. fromPostgrest, fromStorage and fromResponse read
 * their own service's field names through these helpers and fall back to "HTTP <status>" when no
 * message is found. The constructors build the what() text as "code: message", or as the message
 * alone when the code is empty.
 */
#include "backend/backend_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

using namespace Qt::StringLiterals;

namespace {

// valueToKey gives null for a value with no enum key, so the fixed fallback keeps the name from
// being empty.
QString kindName(QNetworkReply::NetworkError kind) {
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(kind);
    return name ? QString::fromLatin1(name) : u"UnknownNetworkError"_s;
}

// A body that is a JSON object, or an empty object for anything else (HTML pages, garbage).
QJsonObject objectOf(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject{};
}

// Strings as they are; other non-null values (objects, numbers) as compact JSON so nothing is lost.
QString textOf(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isNull() || value.isUndefined()) {
        return {};
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers print without a fraction: 409.0 survives the qint64 round trip and becomes
        // "409", which fromStorage's toInt can read, while 1.5 stays "1.5".
        return number == static_cast<double>(static_cast<qint64>(number)) ? QString::number(value.toInteger())
                                                                          : QString::number(number);
    }
    if (value.isBool()) {
        return value.toBool() ? u"true"_s : u"false"_s;
    }
    // Only objects and arrays are left at this point, and both are written as compact JSON.
    const QJsonDocument document =
        value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// Unlike textOf, only non-empty strings count here: a number under a key is skipped and the next
// key is tried.
QString firstText(const QJsonObject& object, std::initializer_list<QLatin1StringView> keys) {
    for (const QLatin1StringView key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return {};
}

QString statusMessage(int httpStatus) {
    return u"HTTP %1"_s.arg(httpStatus);
}

} // namespace

// An empty message takes the enum's key name, for example "OperationCanceledError".
NetworkError::NetworkError(QNetworkReply::NetworkError kind, const QString& message)
    : TransportError(message.isEmpty() ? kindName(kind) : message)
    , m_kind(kind) {}

BackendError::BackendError(QString code, QString message, QString details, QString hint, int httpStatus)
    : std::runtime_error((code.isEmpty() ? message : code + u": "_s + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_httpStatus(httpStatus) {}

BackendError BackendError::fromPostgrest(int httpStatus, const QByteArray& body) {
    const QJsonObject object = objectOf(body);
    // A missing or non-JSON body leaves message empty, so an HTML page sent with status 502
    // becomes an empty code with message "HTTP 502".
    QString message = textOf(object.value("message"_L1));
    if (message.isEmpty()) {
        message = statusMessage(httpStatus);
    }
    return BackendError(textOf(object.value("code"_L1)), message, textOf(object.value("details"_L1)),
                        textOf(object.value("hint"_L1)), httpStatus);
}

BackendError BackendError::fromStorage(int httpStatus, const QByteArray& body) {
    const QJsonObject object = objectOf(body);
    int status = httpStatus;
    bool ok = false;
    // statusCode may arrive as the string "409" or the number 409; textOf turns both into "409". A
    // value that does not parse, or lies outside 100..599, keeps the HTTP status.
    const int inner = textOf(object.value("statusCode"_L1)).toInt(&ok);
    if (ok && inner >= 100 && inner <= 599) {
        status = inner;
    }
    const QString error = textOf(object.value("error"_L1));
    // Older storage servers name a duplicate only through "error".
    if (error == "Duplicate"_L1) {
        // This overrides even a valid statusCode read from the body.
        status = 409;
    }
    QString message = textOf(object.value("message"_L1));
    if (message.isEmpty()) {
        // The fallback text uses the HTTP status, not the one read from the body: a 400 answer
        // with statusCode "404" and no message gets status 404 but message "HTTP 400".
        message = statusMessage(httpStatus);
    }
    // The "error" field is carried as details; storage errors have no hint.
    return BackendError(textOf(object.value("code"_L1)), message, error, {}, status);
}

AuthError::AuthError(QString message, QString code, int status)
    : std::runtime_error((code.isEmpty() ? message : code + u": "_s + message).toStdString())
    , m_message(std::move(message))
    , m_code(std::move(code))
    , m_status(status) {}

AuthError AuthError::fromResponse(int httpStatus, const QByteArray& body) {
    const QJsonObject object = objectOf(body);
    // A string "code" is the current shape; a number there is the legacy HTTP code, and the error
    // code then travels in "error_code". The OAuth shape has no code at all.
    QString code = object.value("code"_L1).isString() ? object.value("code"_L1).toString() : QString();
    if (code.isEmpty()) {
        // A numeric "code" such as 400 is ignored above, so the code comes from error_code.
        code = firstText(object, {"error_code"_L1});
    }
    // Keys are tried in this order, so "msg" wins over "message" and "error_description" wins over
    // "error". {"error":"invalid_grant"} alone gives message "invalid_grant" with an empty code.
    QString message = firstText(object, {"msg"_L1, "message"_L1, "error_description"_L1, "error"_L1});
    if (message.isEmpty()) {
        message = statusMessage(httpStatus);
    }
    // Message comes before code here, the reverse of BackendError's constructor.
    return AuthError(message, code, httpStatus);
}
