#include "gateway.h"
#include "gateway_config.h"
#include "gateway_secrets.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // Everything the gateway writes (keys, stored objects) is private to its user.
    ::umask(077);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(GatewayConfig::usage()), stdout);
        return 0;
    }
    QString error;
    const std::optional<GatewayConfig> config = GatewayConfig::fromArguments(arguments, &error);
    if (!config) {
        std::fprintf(stderr, "trevando-gateway: %s\n%s", qPrintable(error),
                     qPrintable(GatewayConfig::usage()));
        return 2;
    }
    std::optional<GatewaySecrets> secrets = GatewaySecrets::loadOrCreate(config->dataDir, &error);
    if (!secrets) {
        std::fprintf(stderr, "trevando-gateway: %s\n", qPrintable(error));
        return 1;
    }
    if (arguments.contains(QStringLiteral("--client-keys"))) {
        // The two client keys are public by design (every client embeds one); the signing keys never leave
        // the data directory.
        std::printf("TREVANDO_PUBLISHABLE_KEY=%s\nTREVANDO_ANON_KEY=%s\n",
                    secrets->publishableKey.constData(), secrets->anonKey.constData());
        return 0;
    }
    if (arguments.contains(QStringLiteral("--admin-secret"))) {
        // For the start script, which writes it to the private backend.env of the data directory.
        std::printf("TREVANDO_ADMIN_SECRET=%s\n", secrets->adminSecret.constData());
        return 0;
    }
    if (config->databaseConninfo.isEmpty()) {
        std::fprintf(stderr,
                     "trevando-gateway: no database connection string (--db or TREVANDO_GATEWAY_DB)\n");
        return 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("trevando-gateway: socketpair");
        return 1;
    }
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection costs a descriptor: take the hard limit, the connection caps stay below it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    Gateway gateway(*config, std::move(*secrets));
    if (!gateway.start(&error)) {
        std::fprintf(stderr, "trevando-gateway: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("trevando-gateway: listening on http://127.0.0.1:%u (mailbox and hooks on 127.0.0.1:%u%s)\n",
                unsigned(gateway.port()), unsigned(gateway.adminPort()),
                config->testHooks ? ", test hooks enabled" : "");
    std::fflush(stdout);
    return app.exec();
}
