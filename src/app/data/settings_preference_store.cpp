#include "data/settings_preference_store.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SettingsPreferenceStore::SettingsPreferenceStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

SettingsPreferenceStore::~SettingsPreferenceStore() {
    // QSettings would write pending changes on destruction; do it here, where a damaged file is
    // known not to be overwritten (sync() refuses then).
    if (usable()) {
        m_settings->sync();
    }
}

QString SettingsPreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.ini"_s;
}

QString SettingsPreferenceStore::filePath() const {
    return m_settings->fileName();
}

bool SettingsPreferenceStore::usable() const {
    return m_settings->status() == QSettings::NoError;
}

std::optional<QString> SettingsPreferenceStore::text(const QString& key) const {
    if (!usable()) {
        return std::nullopt;
    }
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> SettingsPreferenceStore::flag(const QString& key) const {
    if (!usable()) {
        return std::nullopt;
    }
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // INI files keep no types: a boolean comes back as its text.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"true") {
            return true;
        }
        if (text == u"false") {
            return false;
        }
    }
    return std::nullopt;
}

bool SettingsPreferenceStore::writable() {
    if (m_settings->status() == QSettings::FormatError) {
        // QSettings would rewrite the file from the part it understood; keep the whole of it instead.
        const QString path = m_settings->fileName();
        const QString aside = path + u".damaged"_s;
        m_settings.reset();
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (!moved) {
            return false;
        }
    }
    return usable() && m_settings->isWritable();
}

bool SettingsPreferenceStore::setText(const QString& key, const QString& value) {
    if (!writable()) {
        return false;
    }
    m_settings->setValue(key, value);
    return true;
}

bool SettingsPreferenceStore::setFlag(const QString& key, bool value) {
    if (!writable()) {
        return false;
    }
    m_settings->setValue(key, value);
    return true;
}

bool SettingsPreferenceStore::remove(const QString& key) {
    if (!writable()) {
        return false;
    }
    m_settings->remove(key);
    return true;
}

QStringList SettingsPreferenceStore::keys() const {
    if (!usable()) {
        return {};
    }
    return m_settings->allKeys();
}

bool SettingsPreferenceStore::sync() {
    if (!usable()) {
        return false;
    }
    m_settings->sync();
    return usable();
}
