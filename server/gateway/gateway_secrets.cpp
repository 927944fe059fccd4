/*
 * Loads the keys of one data directory from gateway-secrets.json, or creates them on first start.
 * An existing file must hold every key in usable form except the admin secret; when that is absent
 * or short, it is generated and written back. A new file gets fresh random secrets and an anon key
 * signed with the new JWT secret. Every write goes through save, which replaces the whole file
 * with owner-only permissions.
 */
#include "gateway_secrets.h"

#include "jwt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

constexpr auto kFileName = "gateway-secrets.json";
// Ten years of 365 days: the validity of a generated anon key.
constexpr qint64 kAnonKeyLifetimeSeconds = 10LL * 365 * 24 * 3600;

} // namespace

bool GatewaySecrets::save(const QString& path, const GatewaySecrets& secrets) {
    const QJsonObject object{{QLatin1String("jwt_secret"), QString::fromUtf8(secrets.jwtSecret)},
                             {QLatin1String("storage_signing_key"), QString::fromUtf8(secrets.storageKey)},
                             {QLatin1String("publishable_key"), QString::fromUtf8(secrets.publishableKey)},
                             {QLatin1String("anon_key"), QString::fromUtf8(secrets.anonKey)},
                             {QLatin1String("admin_secret"), QString::fromUtf8(secrets.adminSecret)}};
    // QSaveFile writes to a temporary file and renames it over path on commit, so a failed write
    // leaves the old file in place. Permissions are set before any secret is written.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) &&
           out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           out.write(QJsonDocument(object).toJson()) >= 0 && out.commit();
}

QByteArray GatewaySecrets::randomBytes(int length) {
    QByteArray bytes(length, Qt::Uninitialized);
    // Fills whole 32-bit words first, then the length % 4 tail bytes one by one. For example, 48
    // bytes take 12 words and no tail; 33 bytes take 8 words and one byte.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), length / 4);
    for (int i = length - length % 4; i < length; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QByteArray GatewaySecrets::randomAlphanumeric(int length) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return text;
}

std::optional<GatewaySecrets> GatewaySecrets::loadOrCreate(const QString& dataDir, QString* error) {
    QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create the data directory %1").arg(dataDir);
        return std::nullopt;
    }
    const QString path = dir.filePath(QLatin1String(kFileName));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(path);
            return std::nullopt;
        }
        // Text that is not a JSON object gives an empty object, which then fails the completeness
        // check below.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        GatewaySecrets secrets;
        secrets.jwtSecret = object.value(QLatin1String("jwt_secret")).toString().toUtf8();
        secrets.storageKey = object.value(QLatin1String("storage_signing_key")).toString().toUtf8();
        secrets.publishableKey = object.value(QLatin1String("publishable_key")).toString().toUtf8();
        secrets.anonKey = object.value(QLatin1String("anon_key")).toString().toUtf8();
        secrets.adminSecret = object.value(QLatin1String("admin_secret")).toString().toUtf8();
        // The thresholds apply to the stored text. 48 random bytes in unpadded base64url make 64
        // characters, and 32 bytes make 43.
        if (secrets.jwtSecret.size() < 32 || secrets.storageKey.size() < 32 ||
            !secrets.publishableKey.startsWith("sb_publishable_") || secrets.anonKey.isEmpty()) {
            *error = QStringLiteral("%1 is incomplete; remove it to generate new keys").arg(path);
            return std::nullopt;
        }
        if (secrets.adminSecret.size() >= 32)
            return secrets;
        // A data directory from before the admin secret: the other keys stay, the secret is added.
        file.close();
        secrets.adminSecret =
            randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (!save(path, secrets)) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return std::nullopt;
        }
        return secrets;
    }

    GatewaySecrets secrets;
    const auto encoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    secrets.jwtSecret = randomBytes(48).toBase64(encoding);
    secrets.storageKey = randomBytes(48).toBase64(encoding);
    secrets.publishableKey = "sb_publishable_" + randomAlphanumeric(32);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The anon key is signed with the base64url text of the JWT secret, the same bytes later used
    // to verify tokens.
    secrets.anonKey = Jwt::sign(QJsonObject{{QLatin1String("iss"), QLatin1String("trevando-local")},
                                            {QLatin1String("role"), QLatin1String("anon")},
                                            {QLatin1String("iat"), double(now)},
                                            {QLatin1String("exp"), double(now + kAnonKeyLifetimeSeconds)}},
                                secrets.jwtSecret);
    secrets.adminSecret = randomBytes(32).toBase64(encoding);
    if (!save(path, secrets)) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return std::nullopt;
    }
    return secrets;
}
