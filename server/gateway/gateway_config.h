#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Settings of one gateway process, from its command line and environment. Nothing secret lives here:
// keys are read from the data directory (GatewaySecrets).
struct GatewayConfig {
    QString dataDir;
    quint16 port = 54321;
    quint16 adminPort = 0;       // mailbox and test hooks; 0 means port + 1
    QByteArray databaseConninfo; // libpq connection string
    QString publicUrl;           // base URL clients use; defaults to http://127.0.0.1:<port>
    int poolSize = 10;
    int accessTokenSeconds = 3600;
    int emailIntervalSeconds = 60; // one e-mail per address and kind in this interval
    // Sessions end this long after sign-in, or after going this long without a refresh (0: never).
    int sessionLifetimeSeconds = 30 * 24 * 3600;
    int sessionIdleSeconds = 7 * 24 * 3600;
    int refreshReuseSeconds = 10; // a rotated refresh token still answers this long (lost answers, retries)
    bool autoconfirm = false;     // sign-up answers a session instead of sending a code
    bool testHooks = false;       // TREVANDO_TEST_HOOKS=1
    bool verbose = false;
    // Host names accepted in the Host header besides the loopback ones (the host of publicUrl is added).
    QStringList allowedHosts;
    // Front-door limits. A request head must arrive within headSeconds of its first byte (of the accept for a
    // new connection), whatever the pace of its bytes.
    int headSeconds = 10;
    int maxConnections = 2000;          // HTTP connections at once, all addresses
    int maxConnectionsPerAddress = 256; // HTTP connections at once from one address
    int maxRealtimeSockets = 1000;
    int maxRealtimeSocketsPerAddress = 500;
    int maxRealtimeSocketsPerUser = 20; // sockets holding a channel of one user

    static std::optional<GatewayConfig> fromArguments(const QStringList& arguments, QString* error);
    static QString usage();
};
