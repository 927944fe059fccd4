#pragma once

#include "backend/secret_store.h"

#include <chrono>
#include <memory>

// The operating system's credential store (QtKeychain) under one service name. A machine without a
// store, or a store that cannot be reached (no session bus, no answer within the time limit), reads
// as empty and keeps nothing: the user then signs in again. A removal that could not be done is
// reported, never passed off as done. Secrets are never written anywhere else.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service,
                                 std::chrono::milliseconds timeLimit = std::chrono::seconds(5));

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

    // False once the machine has shown it has no credential store; later calls then return at once.
    bool isAvailable() const;

    struct State;

private:
    QString m_service;
    std::chrono::milliseconds m_timeLimit;
    // Shared with running tasks so that they never touch the store after it is gone.
    std::shared_ptr<State> m_state;
};
