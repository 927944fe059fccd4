#include "platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <atomic>
#include <qt6keychain/keychain.h>

struct KeychainSecretStore::State {
    std::atomic<bool> available{true};
};

namespace {

enum class Outcome {
    Done,
    Absent,
    NoStore,     // this machine has no credential store at all: it never will during this run
    Unreachable, // no answer in time, or no session bus: perhaps only for now
};

// What a finished job said, copied while the job still exists (it deletes itself right after).
struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString message;
    QByteArray data;
};

// Runs a started job to its end or to the time limit. The job deletes itself once finished (also
// after the limit, when the store answers late, which then writes only into the shared result).
QCoro::Task<Outcome> finish(QKeychain::Job* job, std::chrono::milliseconds limit, QString* message,
                            QByteArray* data = nullptr) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto result = std::make_shared<JobResult>();
    QObject::connect(job, &QKeychain::Job::finished, job, [job, result] {
        result->error = job->error();
        result->message = job->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            result->data = read->binaryData();
    });
    auto finished = qCoro(job, &QKeychain::Job::finished, limit);
    job->start();
    const std::optional<QKeychain::Job*> done = co_await std::move(finished);
    if (!done) {
        *message = QStringLiteral("The credential store did not answer in time.");
        co_return Outcome::Unreachable;
    }
    // The message may describe the store, never the secret.
    *message = result->message;
    switch (result->error) {
    case QKeychain::NoError:
        if (data)
            *data = result->data;
        co_return Outcome::Done;
    case QKeychain::EntryNotFound:
        co_return Outcome::Absent;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        co_return Outcome::NoStore;
    case QKeychain::OtherError:
        // Without a session bus or secret service the jobs end with this.
        co_return Outcome::Unreachable;
    default:
        throw SecretStoreError(result->message);
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeLimit)
    : m_service(std::move(service))
    , m_timeLimit(timeLimit)
    , m_state(std::make_shared<State>()) {}

bool KeychainSecretStore::isAvailable() const {
    return m_state->available;
}

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key) {
    const std::shared_ptr<State> state = m_state;
    std::optional<QByteArray> result;
    if (!state->available)
        co_return result;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QString message;
    QByteArray value;
    const Outcome outcome = co_await finish(job, m_timeLimit, &message, &value);
    if (outcome == Outcome::NoStore)
        state->available = false;
    // An unreachable store reads as empty: the user signs in again.
    if (outcome == Outcome::Done)
        result = value;
    co_return result;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QByteArray value) {
    const std::shared_ptr<State> state = m_state;
    if (!state->available)
        co_return;
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setBinaryData(value);
    QString message;
    const Outcome outcome = co_await finish(job, m_timeLimit, &message);
    // Not written: the session is simply not kept.
    if (outcome == Outcome::NoStore)
        state->available = false;
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    const std::shared_ptr<State> state = m_state;
    if (!state->available)
        co_return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QString message;
    const Outcome outcome = co_await finish(job, m_timeLimit, &message);
    if (outcome == Outcome::NoStore) {
        state->available = false;
        co_return;
    }
    // A session that may still be stored must not pass for removed: a later start would restore it.
    if (outcome == Outcome::Unreachable)
        throw SecretStoreError(message);
}
