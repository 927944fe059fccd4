/*
 * Checks the mapping from DeliveryStartupFailure kinds to log categories, and how record writes
 * one line per failure through a sink function. The format kind is split by its message into the
 * HTTP, invalid and format categories. The other kind always maps to initialization_other whatever
 * its message. record compares a failure with the previously recorded one by pointer, so only a
 * repeat of the very same object is skipped.
 */
#include "domain/startup/delivery_startup_diagnostics.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = DeliveryStartupFailure::Kind;

TEST(DeliveryStartupDiagnostics, Category) {
    struct Case {
        Kind kind;
        QString message;
        const char* expected;
    };
    // For the format kind, a known message picks the category and an empty one falls back to
    // runtime_format. The other kind ignores its message, even one that would pick a category
    // under the format kind.
    const Case cases[] = {
        {Kind::timeout, {}, "network_timeout"},
        {Kind::networkClient, u"connection refused"_s, "network_client"},
        {Kind::platformPlugin, {}, "platform_plugin"},
        {Kind::platformStorage, {}, "platform_storage"},
        {Kind::format, u"runtime_config_unavailable"_s, "runtime_http"},
        {Kind::format, u"runtime_config_invalid"_s, "runtime_invalid"},
        {Kind::format, u"runtime_config_not_json"_s, "runtime_format"},
        {Kind::format, {}, "runtime_format"},
        {Kind::other, u"runtime_config_invalid"_s, "initialization_other"},
        {Kind::other, {}, "initialization_other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            DeliveryStartupDiagnostics::category(DeliveryStartupFailure{c.kind, c.message}).toStdString(),
            c.expected)
            << c.expected << " / " << c.message.toStdString();
}

TEST(DeliveryStartupDiagnostics, RecordLogsEachValueOnceByIdentity) {
    QStringList lines;
    // Collects every log line instead of writing it anywhere, so the exact sequence can be
    // compared.
    DeliveryStartupDiagnostics diagnostics([&](const QString& line) { lines.append(line); });

    diagnostics.record(runtimeConfigInvalidFailure());
    // The second call returns the same shared object, so nothing is added.
    diagnostics.record(runtimeConfigInvalidFailure());
    EXPECT_EQ(lines, QStringList{u"trevando_startup_failure:runtime_invalid"_s});

    // Equal but distinct values are logged each time.
    diagnostics.record(deliveryStartupFailure(Kind::timeout));
    // A fresh object each time, so both calls log although the two values are equal.
    diagnostics.record(deliveryStartupFailure(Kind::timeout));
    // A fixed value comes back after another one: logged again.
    diagnostics.record(runtimeConfigInvalidFailure());
    // A null failure adds no line.
    diagnostics.record(nullptr);
    EXPECT_EQ(lines, (QStringList{u"trevando_startup_failure:runtime_invalid"_s,
                                  u"trevando_startup_failure:network_timeout"_s,
                                  u"trevando_startup_failure:network_timeout"_s,
                                  u"trevando_startup_failure:runtime_invalid"_s}));
}
