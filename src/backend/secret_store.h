#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

// A store of secrets (the backend session) kept apart from the preference file: the operating
// system's credential store in the application, memory in tests.
//
// Every task must end, also when the store is destroyed while it runs. A failed call throws
// SecretStoreError: a failed read at start-up is reported by the client's initialisation (which
// still completes, signed out), failed writes only mean the session is not kept. A machine without
// any credential store should behave as an empty store that keeps nothing, not as a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value under the key, or nothing when there is none.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QByteArray value) = 0;
    // Removing an absent key is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};
