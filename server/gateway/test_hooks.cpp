/*
 * Checks mode names against the fixed lists that the runtime-config and geocoder hooks accept, and
 * keeps RPC faults armed per function name with a count that each call takes one from.
 */
#include "test_hooks.h"

#include <QStringList>

bool TestHooks::isRuntimeConfigMode(const QString& mode) {
    // The list is built once on the first call; matching is exact and case-sensitive.
    static const QStringList modes{QStringLiteral("normal"),           QStringLiteral("status_500"),
                                   QStringLiteral("status_204"),       QStringLiteral("url_trailing_slash"),
                                   QStringLiteral("url_double_slash"), QStringLiteral("url_case"),
                                   QStringLiteral("publishable_null"), QStringLiteral("service_role_key"),
                                   QStringLiteral("short_key"),        QStringLiteral("json_array"),
                                   QStringLiteral("not_json"),         QStringLiteral("delay")};
    return modes.contains(mode);
}

void TestHooks::setRpcFault(const QString& function, Fault fault, int count) {
    // A count of zero or less disarms the function; otherwise insert replaces any fault already
    // armed for it, count included.
    if (count <= 0) {
        m_faults.remove(function);
        return;
    }
    m_faults.insert(function, Armed{fault, count});
}

std::optional<TestHooks::Fault> TestHooks::takeRpcFault(const QString& function) {
    // While hooks are disabled, armed faults stay in the map untouched.
    if (!m_enabled)
        return std::nullopt;
    auto it = m_faults.find(function);
    if (it == m_faults.end())
        return std::nullopt;
    // Copied before erase, which invalidates the iterator.
    const Fault fault = it->fault;
    // With count 2, the first call leaves 1, the second erases the entry, and a third returns
    // nullopt.
    if (--it->remaining <= 0)
        m_faults.erase(it);
    return fault;
}

bool TestHooks::isGeocoderMode(const QString& mode) {
    static const QStringList modes{QStringLiteral("normal"),         QStringLiteral("status_403"),
                                   QStringLiteral("status_429"),     QStringLiteral("slow_head"),
                                   QStringLiteral("slow_body"),      QStringLiteral("oversized"),
                                   QStringLiteral("not_json"),       QStringLiteral("ambiguous"),
                                   QStringLiteral("near_duplicate"), QStringLiteral("other_country")};
    return modes.contains(mode);
}
