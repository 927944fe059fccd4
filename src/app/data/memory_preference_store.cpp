/*
 * Keeps preference values as QVariants in a hash, returns a value only when its stored type
 * matches the read, and records successful syncs and unsynced writes for tests; the failure
 * switches make writes and sync return false before anything changes.
 */
#include "data/memory_preference_store.h"

std::optional<QString> MemoryPreferenceStore::text(const QString& key) const {
    const auto found = m_values.constFind(key);
    // A value stored with setFlag reads as none through text, and the reverse.
    if (found == m_values.constEnd() || found->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return found->toString();
}

std::optional<bool> MemoryPreferenceStore::flag(const QString& key) const {
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd() || found->typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return found->toBool();
}

bool MemoryPreferenceStore::setText(const QString& key, const QString& value) {
    if (m_failWrites) {
        return false;
    }
    m_values.insert(key, value);
    m_dirty = true;
    return true;
}

bool MemoryPreferenceStore::setFlag(const QString& key, bool value) {
    if (m_failWrites) {
        return false;
    }
    m_values.insert(key, value);
    m_dirty = true;
    return true;
}

bool MemoryPreferenceStore::remove(const QString& key) {
    if (m_failWrites) {
        return false;
    }
    // Removing an absent key still succeeds but leaves the dirty flag as it was: clean stays
    // clean.
    m_dirty = m_values.remove(key) || m_dirty;
    return true;
}

QStringList MemoryPreferenceStore::keys() const {
    return m_values.keys();
}

bool MemoryPreferenceStore::sync() {
    if (m_failSync) {
        return false;
    }
    // A failed sync leaves both the dirty flag and the count untouched.
    m_dirty = false;
    ++m_syncCount;
    return true;
}
