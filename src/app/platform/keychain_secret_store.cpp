#include "platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <atomic>
#include <qt6keychain/keychain.h>

struct KeychainSecretStore::State {
    std::atomic<bool> available{true};
};

namespace {

using Answer = KeychainSecretStore::Answer;
using Outcome = KeychainSecretStore::Outcome;
using Operation = KeychainSecretStore::Operation;

// Runs a started job to its end or to the time limit. The job deletes itself once finished (also
// after the limit, when the store answers late, which then writes only into the shared result).
QCoro::Task<Answer> finish(QKeychain::Job* job, std::chrono::milliseconds limit) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // What the finished job said, copied while the job still exists (it deletes itself right after).
    struct JobResult {
        QKeychain::Error error = QKeychain::OtherError;
        QString message;
        QByteArray data;
    };
    auto result = std::make_shared<JobResult>();
    // One timer ends the wait, early when the job finishes or goes away. It belongs to this frame: a job that
    // is destroyed without finishing cannot take the end of the wait with it.
    bool finished = false;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, &end, [job, result, &finished, &end] {
        result->error = job->error();
        result->message = job->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            result->data = read->binaryData();
        finished = true;
        end.start(0);
    });
    QObject::connect(job, &QObject::destroyed, &end, [&end] { end.start(0); });
    // Awaited from here on (the wait starts at once), so an answer given while starting is not missed.
    end.start(limit);
    QCoro::Task<> ended = qCoro(end).waitForTimeout();
    job->start();
    co_await std::move(ended);
    Answer answer;
    if (!finished) {
        answer.message = QStringLiteral("The credential store did not answer in time.");
        co_return answer;
    }
    answer.message = result->message;
    switch (result->error) {
    case QKeychain::NoError:
        answer.outcome = Outcome::done;
        answer.data = result->data;
        co_return answer;
    case QKeychain::EntryNotFound:
        answer.outcome = Outcome::absent;
        co_return answer;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        answer.outcome = Outcome::noStore;
        co_return answer;
    case QKeychain::OtherError:
        // Without a session bus or secret service the jobs end with this.
        co_return answer;
    default:
        throw SecretStoreError(result->message);
    }
}

KeychainSecretStore::Backend qtKeychain(QString service, std::chrono::milliseconds limit) {
    return [service, limit](Operation operation, QString key, QByteArray data) -> QCoro::Task<Answer> {
        QKeychain::Job* job = nullptr;
        switch (operation) {
        case Operation::read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Operation::write: {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setBinaryData(data);
            job = write;
            break;
        }
        case Operation::remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setKey(key);
        return finish(job, limit);
    };
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeLimit)
    : KeychainSecretStore(qtKeychain(std::move(service), timeLimit)) {}

KeychainSecretStore::KeychainSecretStore(Backend backend)
    : m_backend(std::move(backend))
    , m_state(std::make_shared<State>()) {}

bool KeychainSecretStore::isAvailable() const {
    return m_state->available;
}

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key) {
    const std::shared_ptr<State> state = m_state;
    std::optional<QByteArray> result;
    if (!state->available)
        co_return result;
    const Answer answer = co_await m_backend(Operation::read, key, {});
    if (answer.outcome == Outcome::noStore)
        state->available = false;
    // An unreachable store reads as empty: the user signs in again.
    if (answer.outcome == Outcome::done)
        result = answer.data;
    co_return result;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QByteArray value) {
    const std::shared_ptr<State> state = m_state;
    if (!state->available)
        co_return;
    const Answer answer = co_await m_backend(Operation::write, key, value);
    // Not written: the session is simply not kept.
    if (answer.outcome == Outcome::noStore)
        state->available = false;
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    const std::shared_ptr<State> state = m_state;
    if (!state->available)
        co_return;
    const Answer answer = co_await m_backend(Operation::remove, key, {});
    if (answer.outcome == Outcome::noStore) {
        state->available = false;
        co_return;
    }
    // A session that may still be stored must not pass for removed: a later start would restore it.
    if (answer.outcome == Outcome::unreachable)
        throw SecretStoreError(answer.message);
}
