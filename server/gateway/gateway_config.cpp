/*
 * Turns the command line and the environment into one GatewayConfig. fromArguments reads the
 * environment first (connection string, test hooks, autoconfirm, session durations) and then walks
 * the arguments, so --db overrides TREVANDO_GATEWAY_DB. It then fills the derived defaults: the
 * admin port, the public URL, and the host of that URL among the allowed hosts. Any bad value
 * stops parsing, puts a message in error and returns no config.
 */
#include "gateway_config.h"

#include <QDir>
#include <QUrl>

namespace {

// Only the exact text "1" counts as set, so "true" or "yes" leave the flag off.
bool isSet(const char* name) {
    return qEnvironmentVariable(name) == QLatin1String("1");
}

// Both bounds are inclusive. Text that is not a whole number, or does not fit in an int, yields
// nullopt just like an out-of-range value.
std::optional<int> parseNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QString GatewayConfig::usage() {
    return QStringLiteral(
        "usage: trevando-gateway --data-dir DIR --db CONNINFO [--port P] [--admin-port P]\n"
        "                        [--public-url URL] [--pool-size N] [--verbose] [--allowed-host NAME]...\n"
        "                        [--head-seconds S] [--max-connections N]\n"
        "                        [--max-connections-per-address N] [--max-realtime-sockets N]\n"
        "                        [--max-realtime-per-address N] [--max-realtime-per-user N]\n"
        "       trevando-gateway --data-dir DIR --client-keys\n"
        "       trevando-gateway --data-dir DIR --admin-secret\n"
        "Environment: TREVANDO_TEST_HOOKS=1 enables the test hooks on the admin port;\n"
        "AUTH_AUTOCONFIRM=1 makes sign-up answer a session;\n"
        "TREVANDO_GATEWAY_DB may carry the connection string instead of --db;\n"
        "AUTH_SESSION_LIFETIME, AUTH_SESSION_IDLE_TIMEOUT (seconds, 0: never) end sessions;\n"
        "AUTH_REFRESH_REUSE_INTERVAL (seconds) tolerates a retried refresh.\n");
}

std::optional<GatewayConfig> GatewayConfig::fromArguments(const QStringList& arguments, QString* error) {
    GatewayConfig config;
    config.databaseConninfo = qEnvironmentVariable("TREVANDO_GATEWAY_DB").toUtf8();
    config.testHooks = isSet("TREVANDO_TEST_HOOKS");
    config.autoconfirm = isSet("AUTH_AUTOCONFIRM");
    const struct {
        const char* name;
        int* field;
    } durations[] = {{"AUTH_SESSION_LIFETIME", &config.sessionLifetimeSeconds},
                     {"AUTH_SESSION_IDLE_TIMEOUT", &config.sessionIdleSeconds},
                     {"AUTH_REFRESH_REUSE_INTERVAL", &config.refreshReuseSeconds}};
    // A variable that is set but empty or malformed is an error, not a fallback to the default.
    // The upper bound is ten years of 365 days, 315360000 seconds.
    for (const auto& duration : durations) {
        if (!qEnvironmentVariableIsSet(duration.name))
            continue;
        const auto seconds = parseNumber(qEnvironmentVariable(duration.name), 0, 10 * 365 * 24 * 3600);
        if (!seconds) {
            *error = QStringLiteral("invalid %1: %2")
                         .arg(QLatin1String(duration.name), qEnvironmentVariable(duration.name));
            return std::nullopt;
        }
        *duration.field = *seconds;
    }
    // Index 0 is the program name. next() advances i itself, so a consumed value is never read
    // again as an option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        auto next = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        std::optional<QString> value;
        if (option == QLatin1String("--verbose")) {
            config.verbose = true;
            continue;
        }
        // These two select another mode of the program and take no value, so they are skipped here
        // instead of being reported as unknown.
        if (option == QLatin1String("--client-keys") || option == QLatin1String("--admin-secret"))
            continue;
        // Every remaining option takes a value, consumed before the option is recognised. An
        // unknown option as the last argument therefore reports a missing value; elsewhere its
        // value is swallowed before the unknown-option error.
        value = next();
        if (!value) {
            *error = QStringLiteral("missing value after %1").arg(option);
            return std::nullopt;
        }
        if (option == QLatin1String("--data-dir")) {
            config.dataDir = QDir(*value).absolutePath();
        } else if (option == QLatin1String("--db")) {
            config.databaseConninfo = value->toUtf8();
        } else if (option == QLatin1String("--port") || option == QLatin1String("--admin-port")) {
            const auto port = parseNumber(*value, 1, 65535);
            if (!port) {
                *error = QStringLiteral("invalid port: %1").arg(*value);
                return std::nullopt;
            }
            (option == QLatin1String("--port") ? config.port : config.adminPort) = quint16(*port);
        } else if (option == QLatin1String("--public-url")) {
            config.publicUrl = *value;
        } else if (option == QLatin1String("--pool-size")) {
            const auto size = parseNumber(*value, 1, 200);
            if (!size) {
                *error = QStringLiteral("invalid pool size: %1").arg(*value);
                return std::nullopt;
            }
            config.poolSize = *size;
        } else if (option == QLatin1String("--allowed-host")) {
            // Lowercased so it compares with a lowercased Host name.
            config.allowedHosts.append(value->toLower());
        } else if (int* limit = option == QLatin1String("--head-seconds")      ? &config.headSeconds
                                : option == QLatin1String("--max-connections") ? &config.maxConnections
                                : option == QLatin1String("--max-connections-per-address")
                                    ? &config.maxConnectionsPerAddress
                                : option == QLatin1String("--max-realtime-sockets")
                                    ? &config.maxRealtimeSockets
                                : option == QLatin1String("--max-realtime-per-address")
                                    ? &config.maxRealtimeSocketsPerAddress
                                : option == QLatin1String("--max-realtime-per-user")
                                    ? &config.maxRealtimeSocketsPerUser
                                    : nullptr) {
            // Every limit option picked by the chained conditional above shares the range 1 to
            // 1000000. Any other name made the pointer null and lands in the unknown-option branch
            // below.
            const auto number = parseNumber(*value, 1, 1'000'000);
            if (!number) {
                *error = QStringLiteral("invalid value for %1: %2").arg(option, *value);
                return std::nullopt;
            }
            *limit = *number;
        } else {
            *error = QStringLiteral("unknown option: %1").arg(option);
            return std::nullopt;
        }
    }
    if (config.dataDir.isEmpty()) {
        *error = QStringLiteral("--data-dir is required");
        return std::nullopt;
    }
    // The default port 54321 gives admin port 54322. Port 65535 has no successor, so 65534 is used
    // instead.
    if (config.adminPort == 0)
        config.adminPort = quint16(config.port == 65535 ? 65534 : config.port + 1);
    if (config.publicUrl.isEmpty())
        config.publicUrl = QStringLiteral("http://127.0.0.1:%1").arg(config.port);
    while (config.publicUrl.endsWith(QLatin1Char('/')))
        config.publicUrl.chop(1);
    const QString publicHost = QUrl(config.publicUrl).host().toLower();
    // A URL with no host part, such as text that does not parse as a URL, adds nothing.
    if (!publicHost.isEmpty())
        config.allowedHosts.append(publicHost);
    return config;
}
