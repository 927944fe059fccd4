/*
 * Wraps a QSettings on one INI file and keeps every change made since the last successful sync in
 * m_unsynced, so a replacement QSettings built by reopen can be given those changes again. Reads
 * give nothing while the file cannot be parsed. Each write first passes writable, which moves an
 * unparsable file aside or reopens after an error, and is then recorded and applied. sync flushes
 * and forgets the recorded changes only when the flush succeeded, and reopens otherwise.
 */
#include "data/settings_preference_store.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SettingsPreferenceStore::SettingsPreferenceStore(const QString& filePath)
    : m_path(filePath)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

SettingsPreferenceStore::~SettingsPreferenceStore() {
    // Skipped while the file is damaged so the unparsable file is left as it is.
    if (!m_unsynced.isEmpty() && !damaged()) {
        m_settings->sync();
    }
}

QString SettingsPreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.ini"_s;
}

bool SettingsPreferenceStore::damaged() const {
    return m_settings->status() == QSettings::FormatError;
}

std::optional<QString> SettingsPreferenceStore::text(const QString& key) const {
    if (damaged()) {
        return std::nullopt;
    }
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> SettingsPreferenceStore::flag(const QString& key) const {
    if (damaged()) {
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

QStringList SettingsPreferenceStore::keys() const {
    if (damaged()) {
        return {};
    }
    return m_settings->allKeys();
}

void SettingsPreferenceStore::reopen() {
    // The old object is released before the file is opened again.
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    // Nothing is replayed into an unparsable file; the next write sets it aside first.
    if (damaged()) {
        return;
    }
    for (auto change = m_unsynced.constBegin(); change != m_unsynced.constEnd(); ++change) {
        // A none value stands for a removal and is replayed as one.
        if (change.value()) {
            m_settings->setValue(change.key(), *change.value());
        } else {
            m_settings->remove(change.key());
        }
    }
}

bool SettingsPreferenceStore::writable() {
    if (damaged()) {
        // QSettings would rewrite the file from the part it understood; keep the whole of it instead.
        const QString aside = m_path + u".damaged"_s;
        // The QSettings is released before the rename, and an older ".damaged" copy is removed
        // first because QFile::rename does not replace an existing file.
        m_settings.reset();
        QFile::remove(aside);
        const bool moved = QFile::rename(m_path, aside);
        m_unsynced.clear();
        reopen();
        // When the move failed, reopen has read the same damaged file again, so the write is
        // refused and the next write tries the move again.
        if (!moved) {
            return false;
        }
    } else if (m_settings->status() != QSettings::NoError) {
        reopen();
    }
    // A file that opens without error but is read-only still refuses the write, leaving m_unsynced
    // unchanged.
    return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

bool SettingsPreferenceStore::write(const QString& key, const std::optional<QVariant>& value) {
    if (!writable()) {
        return false;
    }
    // Recorded before it is applied so a later reopen replays it; a second write to the same key
    // replaces the entry, so only the latest change is replayed.
    m_unsynced.insert(key, value);
    if (value) {
        m_settings->setValue(key, *value);
    } else {
        m_settings->remove(key);
    }
    return true;
}

bool SettingsPreferenceStore::setText(const QString& key, const QString& value) {
    return write(key, QVariant(value));
}

bool SettingsPreferenceStore::setFlag(const QString& key, bool value) {
    return write(key, QVariant(value));
}

bool SettingsPreferenceStore::remove(const QString& key) {
    return write(key, std::nullopt);
}

bool SettingsPreferenceStore::sync() {
    if (damaged()) {
        // Reports failure without flushing and keeps the unsynced changes for the write that will
        // set the file aside.
        return false;
    }
    if (m_settings->status() != QSettings::NoError) {
        // QSettings keeps its first error, so a store that failed earlier is rebuilt before it is
        // flushed again.
        reopen();
    }
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) {
        m_unsynced.clear();
        return true;
    }
    // Try again at the next write or sync with what is still unsaved.
    reopen();
    return false;
}
