#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Compact JSON Web Tokens signed with HMAC-SHA256. Verification accepts HS256 only, whatever the token's
// header claims, and requires a numeric "exp" in the future.
namespace Jwt {

struct Verified {
    QJsonObject claims;
    QByteArray payload; // the payload's JSON text exactly as signed
};

enum class Failure { Malformed, BadAlgorithm, BadSignature, MissingExpiry, Expired, NotYetValid };

struct Outcome {
    std::optional<Verified> token;
    Failure failure = Failure::Malformed;
    qint64 expiredSeconds = 0; // for Expired: how long ago
};

QByteArray sign(const QJsonObject& claims, const QByteArray& key);
Outcome verify(QByteArrayView token, const QByteArray& key, qint64 nowSeconds);
bool looksLikeJwt(QByteArrayView text);

// Byte-wise comparison whose duration does not depend on where the inputs differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace Jwt
