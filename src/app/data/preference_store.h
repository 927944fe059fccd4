#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/**
 * The local key-value preference store of this computer: text and boolean values under string keys.
 *
 * Reads never fail: a key that is missing, of another type, or in a store that cannot be read gives
 * nothing. Writes and removals go to the store's memory at once and report whether the store accepted
 * them; sync() makes everything written so far durable and reports whether that worked. A caller that
 * must not go on before a value is on disk (the pending mutation) checks sync().
 *
 * Used on the UI thread only. Implementations: SettingsPreferenceStore (an INI file),
 * MemoryPreferenceStore (tests).
 */
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The text under the key; none when absent or not a text.
    virtual std::optional<QString> text(const QString& key) const = 0;
    // The boolean under the key; none when absent or not a boolean.
    virtual std::optional<bool> flag(const QString& key) const = 0;

    // False when the store refused the value (unusable file, injected failure).
    [[nodiscard]] virtual bool setText(const QString& key, const QString& value) = 0;
    [[nodiscard]] virtual bool setFlag(const QString& key, bool value) = 0;
    // Removing an absent key succeeds.
    [[nodiscard]] virtual bool remove(const QString& key) = 0;

    // Every key that holds a value, in no particular order.
    virtual QStringList keys() const = 0;

    // Writes every change to durable storage; false when that failed (the changes may be lost).
    [[nodiscard]] virtual bool sync() = 0;
};
