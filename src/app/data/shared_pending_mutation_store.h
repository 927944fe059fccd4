#pragma once

#include "domain/records/record.h"

#include <QString>
#include <memory>
#include <optional>

class PreferenceStore;

/**
 * The one pending request ({rpc, params, scope}) of a signed-in user, kept on this computer under
 * "trevando.pending." + user id as its JSON text, so that an operation whose outcome was not
 * confirmed can be sent again, unchanged, after a restart.
 *
 * Synchronous: the preference store answers at once.
 */
class SharedPendingMutationStore {
public:
    static constexpr QStringView keyPrefix = u"trevando.pending.";

    SharedPendingMutationStore(std::shared_ptr<PreferenceStore> store, const QString& userId);

    QString key() const { return m_key; }

    // Discards the requests other users left on this computer, then reads this user's request.
    // Text that is not a JSON object is removed; a record whose rpc is not a mutation function or
    // whose params or scope is not a record loads as none but stays stored (the next save replaces
    // it). Never fails: an unreadable store gives none.
    std::optional<Record> load();

    // Writes the record (none removes it) and flushes the store to disk. False when the store
    // refused the value or the flush failed: a new request must then not be sent.
    [[nodiscard]] bool save(const std::optional<Record>& request);

private:
    std::shared_ptr<PreferenceStore> m_store;
    QString m_key;
};
