/*
 * Turns the auth service's JSON into AuthUser and AuthSession values, rejecting objects that lack
 * the required fields. It also fixes the session's expiry against the caller's clock, writes a
 * session back in the stored form, and sets how early before expiry a refresh is due.
 */
#include "backend/auth_session.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString nonEmptyString(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A whole, positive number of seconds; 0 for anything else.
qint64 positiveSeconds(const QJsonValue& value) {
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // NaN, infinities, fractions, values below 1 and values above 1e12 all give 0. For example, an
    // "expires_in" of 3600.5 gives 0, which makes AuthSession::fromJson reject the whole object.
    if (!std::isfinite(number) || number < 1 || number > 1e12 || number != std::floor(number)) {
        return 0;
    }
    return static_cast<qint64>(number);
}

} // namespace

std::optional<AuthUser> AuthUser::fromJson(const QJsonObject& object) {
    AuthUser user;
    user.id = nonEmptyString(object, "id"_L1);
    if (user.id.isEmpty()) {
        return std::nullopt;
    }
    user.email = nonEmptyString(object, "email"_L1);
    // A missing or non-string "email_confirmed_at" falls back to "confirmed_at".
    QString confirmed = nonEmptyString(object, "email_confirmed_at"_L1);
    if (confirmed.isEmpty()) {
        confirmed = nonEmptyString(object, "confirmed_at"_L1);
    }
    user.emailConfirmed = !confirmed.isEmpty();
    // An unparsable time leaves emailConfirmedAt invalid while emailConfirmed stays true.
    user.emailConfirmedAt = QDateTime::fromString(confirmed, Qt::ISODateWithMs);
    user.userMetadata = object.value("user_metadata"_L1).toObject();
    user.raw = object;
    return user;
}

std::optional<AuthSession> AuthSession::fromJson(const QJsonObject& object, qint64 nowSeconds) {
    AuthSession session;
    session.accessToken = nonEmptyString(object, "access_token"_L1);
    session.refreshToken = nonEmptyString(object, "refresh_token"_L1);
    session.expiresIn = positiveSeconds(object.value("expires_in"_L1));
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.expiresIn == 0) {
        return std::nullopt;
    }
    const std::optional<AuthUser> user = AuthUser::fromJson(object.value("user"_L1).toObject());
    if (!user) {
        return std::nullopt;
    }
    session.user = *user;
    session.tokenType = nonEmptyString(object, "token_type"_L1);
    if (session.tokenType.isEmpty()) {
        session.tokenType = u"bearer"_s;
    }
    const qint64 latest = nowSeconds + session.expiresIn;
    const qint64 given = positiveSeconds(object.value("expires_at"_L1));
    // With now 1000 and expires_in 3600, the limit is 4600. A missing "expires_at" gives 4600, a
    // value of 9999 is cut to 4600, and 4000 is kept.
    session.expiresAt = given == 0 ? latest : std::min(given, latest);
    return session;
}

// "expires_at" is written back, so reading the session later keeps the earlier expiry; the later
// now + expires_in is larger and loses in the min.
QJsonObject AuthSession::toJson() const {
    return QJsonObject{
        {u"access_token"_s, accessToken}, {u"refresh_token"_s, refreshToken}, {u"token_type"_s, tokenType},
        {u"expires_in"_s, expiresIn},     {u"expires_at"_s, expiresAt},       {u"user"_s, user.raw},
    };
}

qint64 AuthSession::refreshMarginMs() const {
    // expiresIn 3600 gives min(60000, 1800000), which is 60000. expiresIn 60 gives 30000, which is
    // half the lifetime.
    return std::min<qint64>(60'000, expiresIn * 1000 / 2);
}
