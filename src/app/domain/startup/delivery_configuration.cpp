/*
 * Validates the runtime-configuration response before the app uses the backend. accept checks the
 * status and parses the body as any JSON value. It then requires an object holding an object under
 * config and reads the URL and key with type checks. Last, it compares the URL to the built-in
 * base URL and tests the key with isPublicKey. Shape problems return new failure values, while a
 * non-200 status and the final refusal return the two fixed failures.
 */
#include "domain/startup/delivery_configuration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The prefix the backend vendor gives its publishable keys.
constexpr QStringView publishablePrefix = u"sb_publishable_";
// This is the key's total length, prefix included.
constexpr qsizetype publishableMinimumLength = 25;

std::optional<QByteArray> decodeBase64Url(QByteArrayView text) {
    QByteArray padded(text.data(), text.size());
    // Unpadded base64 never leaves a single character over in a group of four, so that length is
    // refused. Two or three leftover characters get "==" or "=".
    if (padded.size() % 4 == 1)
        return std::nullopt;
    while (padded.size() % 4 != 0)
        padded.append('=');
    auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::Base64UrlEncoding |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // The whole buffer is decoded at once, and hasError reports any invalid UTF-8 sequence.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Parses any JSON value, scalars included (QJsonDocument alone takes only objects and arrays).
std::optional<QJsonValue> parseJsonValue(const QByteArray& body) {
    QJsonParseError error;
    // Wrapping the body in brackets lets a scalar body such as 42 parse as a one-element array. A
    // body like 1,2 parses too, but it has two elements and is refused.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

bool claimsAnonRole(QStringView key) {
    // The key needs exactly three dot-separated parts, and only the middle one is read.
    const auto segments = key.split(u'.');
    if (segments.size() != 3)
        return false;
    const QByteArray middle = segments.at(1).toUtf8();
    const auto bytes = decodeBase64Url(middle);
    if (!bytes)
        return false;
    const auto text = decodeUtf8(*bytes);
    if (!text)
        return false;
    const auto claims = parseJsonValue(text->toUtf8());
    if (!claims || !claims->isObject())
        return false;
    const QJsonValue role = claims->toObject().value(u"role");
    // role must be the string anon exactly; any other value or type gives false.
    return role.isString() && role.toString() == u"anon";
}

// A value that must be a string or null; absent counts as null. Any other type ends the attempt.
struct OptionalText {
    bool wrongType = false;
    std::optional<QString> text;
};

OptionalText optionalText(const QJsonObject& object, QStringView key) {
    const QJsonValue value = object.value(key);
    // Absent and null both give no text and no type error.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        return {true, std::nullopt};
    return {false, value.toString()};
}

DeliveryStartupFailurePtr otherFailure(const QString& message) {
    return deliveryStartupFailure(DeliveryStartupFailure::Kind::other, message);
}

} // namespace

bool DeliveryConfiguration::isPublicKey(const QString& key) {
    if (key.startsWith(publishablePrefix) && key.size() >= publishableMinimumLength)
        return true;
    return claimsAnonRole(key);
}

std::variant<DeliveryConfiguration, DeliveryStartupFailurePtr>
DeliveryConfiguration::accept(int httpStatus, const QByteArray& body, const QString& backendBaseUrl) {
    // Any status but 200 ends the attempt before the body is read.
    if (httpStatus != 200)
        return runtimeConfigUnavailableFailure();

    const auto document = parseJsonValue(body);
    if (!document)
        return deliveryStartupFailure(DeliveryStartupFailure::Kind::format, u"runtime_config_not_json"_s);
    if (!document->isObject())
        return otherFailure(u"runtime_config_not_object"_s);
    const QJsonValue configValue = document->toObject().value(u"config");
    if (!configValue.isObject())
        return otherFailure(u"runtime_config_without_config"_s);
    const QJsonObject config = configValue.toObject();

    OptionalText url = optionalText(config, u"SUPABASE_URL");
    if (url.wrongType)
        return otherFailure(u"runtime_config_url_type"_s);
    OptionalText key = optionalText(config, u"SUPABASE_PUBLISHABLE_KEY");
    if (key.wrongType)
        return otherFailure(u"runtime_config_key_type"_s);
    // The second key name is read only when the first is absent or null. A wrong-typed first key
    // has already failed above.
    if (!key.text) {
        key = optionalText(config, u"SUPABASE_ANON_KEY");
        if (key.wrongType)
            return otherFailure(u"runtime_config_key_type"_s);
    }

    // One trailing slash is removed. A URL ending in "//" keeps one slash and so differs from a
    // base URL without one.
    if (url.text && url.text->endsWith(u'/'))
        url.text->chop(1);

    // A missing URL, a different backend, a missing key and a non-public key all give the same
    // fixed refusal.
    if (!url.text || *url.text != backendBaseUrl || !key.text || !isPublicKey(*key.text))
        return runtimeConfigInvalidFailure();
    // The stored url is the caller's base URL, which at this point equals the trimmed received
    // one.
    return DeliveryConfiguration{backendBaseUrl, *key.text};
}
