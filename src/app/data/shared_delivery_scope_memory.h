#pragma once

#include "domain/records/record.h"
#include "domain/scope/delivery_scope_rules.h"

#include <QString>
#include <memory>
#include <optional>

class PreferenceStore;

/**
 * Per signed-in user and on this computer: the last scope chosen or opened
 * ("trevando.scope.v1." + user id) and the use count of each scope
 * ("trevando.scope.usage.v1." + user id).
 *
 * Never fails the workspace: anything unreadable loads as an empty memory, and write failures are
 * ignored (the memory is a convenience). Synchronous: the preference store answers at once.
 */
class SharedDeliveryScopeMemory {
public:
    SharedDeliveryScopeMemory(std::shared_ptr<PreferenceStore> store, const QString& userId);

    QString scopeKey() const { return m_scopeKey; }
    QString usageKey() const { return m_usageKey; }

    // The remembered {workspace_id, store_id} (both strings), or none.
    std::optional<Record> load() const;
    // Remembers exactly the scope's workspace_id and store_id.
    void save(const Record& scope);

    // Entries whose value is a JSON integer; empty when there is nothing usable.
    DeliveryScopeUsage loadUsage() const;
    void saveUsage(const DeliveryScopeUsage& usage);

private:
    std::shared_ptr<PreferenceStore> m_store;
    QString m_scopeKey;
    QString m_usageKey;
};
