/*
 * Keeps a user's last scope and the use count of each scope as compact JSON text under two keys
 * made from the user id. Loading parses the text and keeps only well-formed parts, so broken text
 * reads as empty memory. Saving writes the text and flushes only when the store accepted it; the
 * flush result is not checked.
 */
#include "data/shared_delivery_scope_memory.h"

#include "data/preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Gives none for absent text, text that is not JSON and JSON that is not an object: "[1,2]" parses
// but gives none.
std::optional<QJsonObject> objectOf(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Counts are whole numbers that JSON doubles hold exactly.
bool isJsonInteger(const QJsonValue& value) {
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    constexpr double largest = 9007199254740991.0; // 2^53 - 1
    // For example 3.0 passes, 2.5 fails on the truncation and 1e16 fails for being above 2^53 - 1.
    return std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= largest;
}

} // namespace

SharedDeliveryScopeMemory::SharedDeliveryScopeMemory(std::shared_ptr<PreferenceStore> store,
                                                     const QString& userId)
    : m_store(std::move(store))
    , m_scopeKey(u"trevando.scope.v1."_s + userId)
    , m_usageKey(u"trevando.scope.usage.v1."_s + userId) {}

std::optional<Record> SharedDeliveryScopeMemory::load() const {
    const std::optional<QJsonObject> scope = objectOf(m_store->text(m_scopeKey));
    // Extra fields in the stored object are returned too; only the two ids are checked.
    if (!scope || !scope->value(u"workspace_id").isString() || !scope->value(u"store_id").isString()) {
        return std::nullopt;
    }
    return *scope;
}

void SharedDeliveryScopeMemory::save(const Record& scope) {
    QJsonObject remembered;
    // A scope without workspace_id gives an undefined value, which QJsonObject::insert drops, so
    // the saved text lacks the key and load then gives none.
    remembered.insert(u"workspace_id"_s, scope.value(u"workspace_id"));
    remembered.insert(u"store_id"_s, scope.value(u"store_id"));
    const QString text = QString::fromUtf8(QJsonDocument(remembered).toJson(QJsonDocument::Compact));
    // A convenience only: a store that refuses it costs the user one choice at the next start.
    if (m_store->setText(m_scopeKey, text)) {
        (void)m_store->sync();
    }
}

DeliveryScopeUsage SharedDeliveryScopeMemory::loadUsage() const {
    DeliveryScopeUsage usage;
    const std::optional<QJsonObject> counts = objectOf(m_store->text(m_usageKey));
    if (!counts) {
        return usage;
    }
    for (auto entry = counts->constBegin(); entry != counts->constEnd(); ++entry) {
        // Entries that are not integers are skipped rather than discarding the whole table:
        // {"a":3,"b":"x","c":1.5} loads as {"a":3}.
        if (isJsonInteger(entry.value())) {
            usage.insert(entry.key(), static_cast<qint64>(entry.value().toDouble()));
        }
    }
    return usage;
}

void SharedDeliveryScopeMemory::saveUsage(const DeliveryScopeUsage& usage) {
    QJsonObject counts;
    for (auto entry = usage.constBegin(); entry != usage.constEnd(); ++entry) {
        counts.insert(entry.key(), entry.value());
    }
    const QString text = QString::fromUtf8(QJsonDocument(counts).toJson(QJsonDocument::Compact));
    // A refused write skips the flush; the store keeps the previous counts.
    if (m_store->setText(m_usageKey, text)) {
        (void)m_store->sync();
    }
}
