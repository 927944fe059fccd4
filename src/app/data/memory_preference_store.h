#pragma once

#include "data/preference_store.h"

#include <QHash>
#include <QString>
#include <QVariant>

/**
 * PreferenceStore in memory, for tests. Failures can be switched on to play an unwritable store:
 * failWrites makes setText/setFlag/remove refuse (and change nothing), failSync makes sync() fail
 * (the values stay in memory, as with a file that could not be written).
 */
class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<QString> text(const QString& key) const override;
    std::optional<bool> flag(const QString& key) const override;
    bool setText(const QString& key, const QString& value) override;
    bool setFlag(const QString& key, bool value) override;
    bool remove(const QString& key) override;
    QStringList keys() const override;
    bool sync() override;

    void setFailWrites(bool fail) { m_failWrites = fail; }
    void setFailSync(bool fail) { m_failSync = fail; }
    // Number of successful sync() calls so far.
    int syncCount() const { return m_syncCount; }
    // Values written since the last successful sync().
    bool hasUnsyncedChanges() const { return m_dirty; }

private:
    QHash<QString, QVariant> m_values;
    bool m_failWrites = false;
    bool m_failSync = false;
    bool m_dirty = false;
    int m_syncCount = 0;
};
