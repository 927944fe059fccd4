#pragma once

#include "data/preference_store.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

/**
 * PreferenceStore on one INI file (QSettings), normally in the user's application-data folder
 * (defaultPath()). Keys are stored verbatim (dots and all) in the file's general section.
 *
 * Failures never crash the program and never stick:
 * - a file that cannot be written makes writes or sync() report failure; the changes stay in memory
 *   and the next sync() tries again (a full disk may have room again);
 * - a file that cannot be parsed reads as empty; the first write moves it aside (same name +
 *   ".damaged", for a person to look at) and starts a new file, so one damaged file does not block
 *   every later save (the pending mutation above all). If it cannot be moved, writes report failure
 *   and the file stays untouched.
 */
class SettingsPreferenceStore final : public PreferenceStore {
public:
    explicit SettingsPreferenceStore(const QString& filePath);
    ~SettingsPreferenceStore() override;

    // "<application data folder>/preferences.ini".
    static QString defaultPath();

    QString filePath() const { return m_path; }

    std::optional<QString> text(const QString& key) const override;
    std::optional<bool> flag(const QString& key) const override;
    bool setText(const QString& key, const QString& value) override;
    bool setFlag(const QString& key, bool value) override;
    bool remove(const QString& key) override;
    QStringList keys() const override;
    bool sync() override;

private:
    bool damaged() const;
    // Whether a write may go ahead, after setting a damaged file aside or reopening after a failure.
    bool writable();
    bool write(const QString& key, const std::optional<QVariant>& value);
    // A fresh QSettings on the file (QSettings keeps its first error for good), with the changes
    // not yet known to be on disk applied again.
    void reopen();

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    // Changes since the last successful sync(); none: the key was removed.
    QHash<QString, std::optional<QVariant>> m_unsynced;
};
