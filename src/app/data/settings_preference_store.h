#pragma once

#include "data/preference_store.h"

#include <QString>
#include <memory>

class QSettings;

/**
 * PreferenceStore on one INI file (QSettings), normally in the user's application-data folder
 * (defaultPath()). Keys are stored verbatim (dots and all) in the file's general section.
 *
 * A file that cannot be written never crashes the program: writes and sync() report failure. A file
 * that cannot be parsed reads as empty; the first write moves it aside (same name + ".damaged", for a
 * person to look at) and starts a new file, so one damaged file does not block every later save
 * (the pending mutation above all). If it cannot be moved, writes report failure and the file stays
 * untouched.
 */
class SettingsPreferenceStore final : public PreferenceStore {
public:
    explicit SettingsPreferenceStore(const QString& filePath);
    ~SettingsPreferenceStore() override;

    // "<application data folder>/preferences.ini".
    static QString defaultPath();

    QString filePath() const;

    std::optional<QString> text(const QString& key) const override;
    std::optional<bool> flag(const QString& key) const override;
    bool setText(const QString& key, const QString& value) override;
    bool setFlag(const QString& key, bool value) override;
    bool remove(const QString& key) override;
    QStringList keys() const override;
    bool sync() override;

private:
    bool usable() const;
    // Whether a write may go ahead, setting a damaged file aside first.
    bool writable();

    std::unique_ptr<QSettings> m_settings;
};
