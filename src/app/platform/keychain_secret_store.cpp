#include "platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <atomic>
#include <qt6keychain/keychain.h>

struct KeychainSecretStore::State {
    std::atomic<bool> available{true};
};

namespace {

enum class Outcome { Done, Absent, Unavailable };

// What a finished job said, copied while the job still exists (it deletes itself right after).
struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString message;
    QByteArray data;
};

// Runs a started job to its end or to the time limit. The job deletes itself once finished (also
// after the limit, when the store answers late, which then writes only into the shared result).
QCoro::Task<Outcome> finish(QKeychain::Job* job, std::chrono::milliseconds limit,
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
    if (!done)
        co_return Outcome::Unavailable;
    switch (result->error) {
    case QKeychain::NoError:
        if (data)
            *data = result->data;
        co_return Outcome::Done;
    case QKeychain::EntryNotFound:
        co_return Outcome::Absent;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        // Without a reachable store (no session bus, no secret service) the jobs end with these.
        co_return Outcome::Unavailable;
    default:
        // The message may describe the store, never the secret.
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
    if (!state->available)
        co_return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QByteArray value;
    const Outcome outcome = co_await finish(job, m_timeLimit, &value);
    if (outcome == Outcome::Unavailable) {
        state->available = false;
        co_return std::nullopt;
    }
    std::optional<QByteArray> result;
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
    const Outcome outcome = co_await finish(job, m_timeLimit);
    if (outcome == Outcome::Unavailable)
        state->available = false;
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    const std::shared_ptr<State> state = m_state;
    if (!state->available)
        co_return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = co_await finish(job, m_timeLimit);
    if (outcome == Outcome::Unavailable)
        state->available = false;
}
