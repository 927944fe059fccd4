/*
 * Writes startup failures through a sink as one category line each, skipping a repeat of the last
 * recorded value. instance builds a sink that writes each line as UTF-8 to standard output and
 * flushes it; other instances can take any sink. category maps the kind to a fixed word, and for
 * format failures the message as well.
 */
#include "domain/startup/delivery_startup_diagnostics.h"

#include <cstdio>

using namespace Qt::StringLiterals;

DeliveryStartupDiagnostics& DeliveryStartupDiagnostics::instance() {
    static DeliveryStartupDiagnostics diagnostics([](const QString& line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    });
    return diagnostics;
}

DeliveryStartupDiagnostics::DeliveryStartupDiagnostics(Sink sink)
    : m_sink(std::move(sink)) {}

void DeliveryStartupDiagnostics::record(const DeliveryStartupFailurePtr& failure) {
    // A null pointer is ignored. Identity decides a repeat, not content, so two equal failures
    // made separately are both written.
    if (!failure || failure == m_last)
        return;
    m_last = failure;
    m_sink(u"trevando_startup_failure:"_s + category(*failure));
}

QString DeliveryStartupDiagnostics::category(const DeliveryStartupFailure& failure) {
    using Kind = DeliveryStartupFailure::Kind;
    switch (failure.kind) {
    case Kind::timeout:
        return u"network_timeout"_s;
    case Kind::networkClient:
        return u"network_client"_s;
    case Kind::platformPlugin:
        return u"platform_plugin"_s;
    case Kind::platformStorage:
        return u"platform_storage"_s;
    case Kind::format:
        // The two fixed configuration refusals get their own categories; any other format message
        // counts as runtime_format.
        if (failure.message == u"runtime_config_unavailable")
            return u"runtime_http"_s;
        if (failure.message == u"runtime_config_invalid")
            return u"runtime_invalid"_s;
        return u"runtime_format"_s;
    case Kind::other:
        break;
    }
    return u"initialization_other"_s;
}
