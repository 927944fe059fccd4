/*
 * Rules for comparing, ordering and choosing delivery scopes, and for resolving the scope an
 * invoice link asks for. A scope's identity rests only on workspace_id and store_id.
 * isSameDeliveryScope compares them as JSON strings, and deliveryScopeKey joins them to index the
 * usage counts that sortScopesByUsage reads. pickDeliveryScope makes the start-up choice.
 * DeliveryLinkScope::resolve narrows the scopes to the link's workspace before reusing
 * pickDeliveryScope.
 */
#include "domain/scope/delivery_scope_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Identifiers are compared as exact strings; a missing or non-text identifier matches nothing.
bool sameIdentifier(const Record& a, const Record& b, QStringView key) {
    const QJsonValue left = a.value(key);
    // Comparing QJsonValues after the isString check means a string never matches a number on the
    // other side, and two missing values never match.
    return left.isString() && left == b.value(key);
}

bool hasText(const Record& record, QStringView key, const QString& text) {
    const QJsonValue value = record.value(key);
    return value.isString() && value.toString() == text;
}

} // namespace

bool isSameDeliveryScope(const Record& a, const Record& b) {
    return sameIdentifier(a, b, u"workspace_id") && sameIdentifier(a, b, u"store_id");
}

QString deliveryScopeKey(const Record& scope) {
    // For example, workspace "w1" and store "s2" give "w1:s2".
    return textOf(scope, u"workspace_id") + u':' + textOf(scope, u"store_id");
}

Records sortScopesByUsage(const Records& scopes, const DeliveryScopeUsage& usage) {
    QList<std::pair<qint64, Record>> counted;
    counted.reserve(scopes.size());
    for (const Record& scope : scopes)
        counted.append({usage.value(deliveryScopeKey(scope), 0), scope});
    // stable_sort with a strict greater-than keeps the input order among equal counts. For
    // example, counts 3, 0, 3 sort to the first, the third, then the second scope.
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    Records sorted;
    sorted.reserve(counted.size());
    for (const auto& [count, scope] : std::as_const(counted))
        sorted.append(scope);
    return sorted;
}

std::optional<Record> pickDeliveryScope(const Records& scopes, const std::optional<Record>& remembered) {
    if (scopes.isEmpty())
        return std::nullopt;
    // The listed scope that matches is returned, never the remembered record itself, so the listed
    // scope's fields win.
    if (remembered) {
        for (const Record& scope : scopes) {
            if (isSameDeliveryScope(scope, *remembered))
                return scope;
        }
    }
    for (const Record& scope : scopes) {
        if (isTrue(scope, u"can_work_as_courier"))
            return scope;
    }
    // Reached when no scope matches the remembered one and none can work as courier.
    return scopes.first();
}

DeliveryLinkScope DeliveryLinkScope::resolve(const Records& scopes, const QString& linkWorkspaceId,
                                             const std::optional<QString>& linkStoreId,
                                             const std::optional<Record>& remembered) {
    Records candidates;
    for (const Record& scope : scopes) {
        // The link's workspace id must equal the scope's workspace_id exactly. A scope without a
        // text workspace_id is never a candidate.
        if (hasText(scope, u"workspace_id", linkWorkspaceId))
            candidates.append(scope);
    }
    if (candidates.isEmpty()) {
        // No scope is returned here, only the notice.
        return {std::nullopt, u"Vous n’avez pas accès à l’espace demandé par ce lien. Trevando reste sur "
                              u"votre espace habituel."_s};
    }
    if (!linkStoreId)
        return {pickDeliveryScope(candidates, remembered), std::nullopt};
    for (const Record& candidate : std::as_const(candidates)) {
        if (hasText(candidate, u"store_id", *linkStoreId))
            return {candidate, std::nullopt};
    }
    // A store the user cannot open falls back to the workspace's first candidate in the given
    // order, with a notice.
    return {candidates.first(),
            u"Vous n’avez pas accès à la boutique demandée par ce lien. Trevando ouvre une "
            u"autre boutique autorisée de cet espace."_s};
}
