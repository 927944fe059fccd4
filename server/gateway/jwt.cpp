/*
 * Signs and verifies compact HS256 tokens. verify first checks the three-part shape, then the
 * header's algorithm, then the HMAC over the header and payload exactly as sent. Only after that
 * does it decode the payload and check its expiry and not-before claims. It fills an Outcome with
 * either the claims or the first failure met.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Empty parts, and any input the strict unpadded base64url decoder rejects, yield nothing instead
// of a partial decode.
std::optional<QByteArray> decodePart(QByteArrayView part) {
    if (part.isEmpty())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(part.toByteArray(),
                                                  kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QJsonObject> decodeObject(QByteArrayView part, QByteArray* text = nullptr) {
    const auto decoded = decodePart(part);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    if (text)
        *text = *decoded;
    return document.object();
}

QByteArray signature(QByteArrayView signingInput, const QByteArray& key) {
    return QMessageAuthenticationCode::hash(signingInput.toByteArray(), key, QCryptographicHash::Sha256);
}

} // namespace

namespace Jwt {

// Unequal lengths return at once. For equal lengths every byte is visited and the differences are
// OR-ed together, so the time taken does not depend on where the first mismatch lies.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray sign(const QJsonObject& claims, const QByteArray& key) {
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kBase64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray input = header + '.' + payload;
    return input + '.' + signature(input, key).toBase64(kBase64Url);
}

bool looksLikeJwt(QByteArrayView text) {
    return text.count('.') == 2 && text.startsWith("eyJ");
}

Outcome verify(QByteArrayView token, const QByteArray& key, qint64 nowSeconds) {
    Outcome outcome;
    const qsizetype first = token.indexOf('.');
    const qsizetype second = first < 0 ? -1 : token.indexOf('.', first + 1);
    // This rejects an empty header (first dot at position 0), an empty payload (adjacent dots), a
    // third dot, and an empty key. Each returns the outcome with its failure left at the default.
    if (first <= 0 || second <= first + 1 || token.indexOf('.', second + 1) >= 0 || key.isEmpty())
        return outcome;
    const auto header = decodeObject(token.first(first));
    if (!header)
        return outcome;
    // Any algorithm other than HS256 is refused, and so is a header carrying crit.
    if (header->value(QLatin1String("alg")).toString() != QLatin1String("HS256") ||
        header->contains(QLatin1String("crit"))) {
        outcome.failure = Failure::BadAlgorithm;
        return outcome;
    }
    const auto sent = decodePart(token.sliced(second + 1));
    if (!sent) {
        outcome.failure = Failure::Malformed;
        return outcome;
    }
    // The MAC is taken over the raw "header.payload" text as sent, so no re-encoding can change
    // what is checked. The payload is not parsed until this comparison passes.
    if (!constantTimeEquals(*sent, signature(token.first(second), key))) {
        outcome.failure = Failure::BadSignature;
        return outcome;
    }
    QByteArray payloadText;
    const auto claims = decodeObject(token.sliced(first + 1, second - first - 1), &payloadText);
    if (!claims)
        return outcome;
    const QJsonValue exp = claims->value(QLatin1String("exp"));
    if (!exp.isDouble()) {
        outcome.failure = Failure::MissingExpiry;
        return outcome;
    }
    // Fractions are truncated, and exp equal to now already counts as expired. For example, exp
    // 1000 at now 1005 fails as Expired with expiredSeconds 5.
    if (qint64(exp.toDouble()) <= nowSeconds) {
        outcome.failure = Failure::Expired;
        outcome.expiredSeconds = nowSeconds - qint64(exp.toDouble());
        return outcome;
    }
    const QJsonValue nbf = claims->value(QLatin1String("nbf"));
    // nbf is optional; it causes a refusal only when it is numeric and lies after now.
    if (nbf.isDouble() && qint64(nbf.toDouble()) > nowSeconds) {
        outcome.failure = Failure::NotYetValid;
        return outcome;
    }
    outcome.token = Verified{*claims, payloadText};
    return outcome;
}

} // namespace Jwt
