#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// The signed-in user as the auth service describes it.
struct AuthUser {
    QString id;
    QString email;
    // When the e-mail address was confirmed; invalid when it is not (or the time is unreadable
    // while the service did say it was confirmed: see emailConfirmed).
    QDateTime emailConfirmedAt;
    bool emailConfirmed = false;
    // The user data ("first_name", "last_name", plus keys the service adds).
    QJsonObject userMetadata;
    // The whole user object, unknown keys included.
    QJsonObject raw;

    // A user object needs at least a non-empty string "id".
    static std::optional<AuthUser> fromJson(const QJsonObject& object);
};

// A session of the auth service. It is a secret: it is kept in memory and in the SecretStore only,
// and never printed.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0; // seconds, as granted
    qint64 expiresAt = 0; // Unix seconds
    AuthUser user;

    // A token answer, or a stored session: the access token, the refresh token and a positive
    // "expires_in" are required, and a user. `nowSeconds` dates a token that arrives without
    // "expires_at", and caps one whose "expires_at" lies beyond now + "expires_in" (a clock ahead
    // of ours would otherwise make us refresh too late).
    static std::optional<AuthSession> fromJson(const QJsonObject& object, qint64 nowSeconds);
    // The stored form, read back by fromJson.
    QJsonObject toJson() const;

    // How long before expiry the session is refreshed: a minute, or half the lifetime of short ones.
    qint64 refreshMarginMs() const;
    // True when the access token expires within the refresh margin of `nowMs`.
    bool needsRefresh(qint64 nowMs) const { return expiresAt * 1000 - refreshMarginMs() <= nowMs; }
    bool isExpired(qint64 nowMs) const { return expiresAt * 1000 <= nowMs; }
};
