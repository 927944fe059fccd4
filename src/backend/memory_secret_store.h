#pragma once

#include "backend/secret_store.h"

#include <QHash>

// Secrets kept in memory for the life of the object (tests, or a machine without a credential
// store). A test may make it fail to see how the client copes.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

    // Direct access, for tests.
    std::optional<QByteArray> value(const QString& key) const;
    void setValue(const QString& key, const QByteArray& value) { m_values.insert(key, value); }
    // While set, every operation fails with SecretStoreError.
    void setFailing(bool failing) { m_failing = failing; }

private:
    QHash<QString, QByteArray> m_values;
    bool m_failing = false;
};
