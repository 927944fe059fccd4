/*
 * Each coroutine checks the failing flag before touching the hash and throws SecretStoreError
 * instead of returning. Otherwise it reads, inserts or removes in m_values at once, so nothing is
 * actually awaited.
 */
#include "backend/memory_secret_store.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::read(QString key) {
    if (m_failing) {
        throw SecretStoreError(u"secret store unavailable"_s);
    }
    co_return value(key);
}

QCoro::Task<> MemorySecretStore::write(QString key, QByteArray value) {
    if (m_failing) {
        throw SecretStoreError(u"secret store unavailable"_s);
    }
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key) {
    if (m_failing) {
        throw SecretStoreError(u"secret store unavailable"_s);
    }
    m_values.remove(key);
    co_return;
}

// An absent key gives nullopt, which is distinct from a key stored with an empty value.
std::optional<QByteArray> MemorySecretStore::value(const QString& key) const {
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
}
