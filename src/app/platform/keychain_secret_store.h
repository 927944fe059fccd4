#pragma once

#include "backend/secret_store.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

// The operating system's credential store (QtKeychain) under one service name. A machine without a
// store, or a store that cannot be reached (no session bus, no answer within the time limit), reads
// as empty and keeps nothing: the user then signs in again. A removal that could not be done is
// reported, never passed off as done. Secrets are never written anywhere else.
class KeychainSecretStore : public SecretStore {
public:
    enum class Operation { read, write, remove };
    enum class Outcome {
        done,
        absent,
        noStore,     // this machine has no credential store at all: it never will during this run
        unreachable, // no answer in time, or no session bus: perhaps only for now
    };
    // What one operation on the credential store said; the value goes in and out through `data`.
    struct Answer {
        Outcome outcome = Outcome::unreachable;
        QString message; // about the store, never the secret
        QByteArray data;
    };
    // Runs one operation on the credential store. The default one uses QtKeychain within the time
    // limit; tests give their own.
    using Backend = std::function<QCoro::Task<Answer>(Operation operation, QString key, QByteArray data)>;

    explicit KeychainSecretStore(QString service,
                                 std::chrono::milliseconds timeLimit = std::chrono::seconds(5));
    explicit KeychainSecretStore(Backend backend);

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

    // False once the machine has shown it has no credential store; later calls then return at once.
    bool isAvailable() const;

    struct State;

private:
    Backend m_backend;
    // Shared with running tasks so that they never touch the store after it is gone.
    std::shared_ptr<State> m_state;
};
