#pragma once

#include "data/preference_store.h"

#include <QString>
#include <memory>

class QSettings;

/**
 * PreferenceStore on one INI file (QSettings), normally in the user's application-data folder
 * (defaultPath()). Keys are stored verbatim (dots and all) in the file's general section.
 *
 * A file that cannot be parsed or written never crashes the program: its values read as absent and
 * every write and sync reports failure, so nothing half-written replaces the damaged file.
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

    std::unique_ptr<QSettings> m_settings;
};
