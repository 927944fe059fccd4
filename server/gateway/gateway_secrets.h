#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The keys of one data directory, created on first start (file mode 0600) and never written anywhere else.
struct GatewaySecrets {
    QByteArray jwtSecret;      // signs access tokens and the anon key
    QByteArray storageKey;     // signs storage download links
    QByteArray publishableKey; // "sb_publishable_" + 32 alphanumerics: a public client key
    QByteArray anonKey;        // HS256 JWT with role "anon": a public client key
    QByteArray adminSecret;    // sent by the scripts and tests to the admin port (mailbox, test hooks)

    static std::optional<GatewaySecrets> loadOrCreate(const QString& dataDir, QString* error);
    static QByteArray randomAlphanumeric(int length);
    static QByteArray randomBytes(int length);

private:
    static bool save(const QString& path, const GatewaySecrets& secrets);
};
