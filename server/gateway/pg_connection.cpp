/*
 * Runs PostgreSQL statements through libpq without blocking the Qt event loop. `open` drives
 * connection setup by polling, suspending on `SocketReady` until the socket is ready or time runs
 * out. A connected `PgConnection` runs one statement at a time. `run` sends it and parks the
 * coroutine in `m_waiter`, `onWritable` flushes outgoing data, and `onReadable` gathers results
 * and LISTEN notifications. `complete` then resumes the waiting coroutine. `fail` marks the
 * connection broken, finishes any pending statement with error 08006 and emits `broken`.
 */
#include "pg_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <vector>

namespace {

// Waits until a descriptor is ready (true) or the time is up (false). Resumes from the event loop, never
// from inside the notifier's own signal, since the notifier goes with the awaiting frame.
class SocketReady {
public:
    // The state lives on the heap, so the notifier and timer that the connections point at keep
    // one address for the whole wait. A negative timeout is treated as 0, which fires on the next
    // event-loop turn.
    SocketReady(int socket, QSocketNotifier::Type type, int timeoutMs)
        : m_state(std::make_shared<State>(socket, type))
        , m_timeoutMs(std::max(timeoutMs, 0)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        State* state = m_state.get();
        // The first of readiness or timeout wins: both sources are disabled and disconnected
        // before resuming, so the other can no longer fire.
        auto resume = [state, handle](bool ready) {
            state->notifier.setEnabled(false);
            state->timer.stop();
            QObject::disconnect(&state->notifier, nullptr, nullptr, nullptr);
            QObject::disconnect(&state->timer, nullptr, nullptr, nullptr);
            state->ready = ready;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(&state->notifier, &QSocketNotifier::activated, [resume] { resume(true); });
        QObject::connect(&state->timer, &QTimer::timeout, [resume] { resume(false); });
        state->notifier.setEnabled(true);
        state->timer.start(m_timeoutMs);
    }
    bool await_resume() const noexcept { return m_state->ready; }

private:
    struct State {
        State(int socket, QSocketNotifier::Type type)
            : notifier(socket, type) {
            notifier.setEnabled(false);
            timer.setSingleShot(true);
        }
        QSocketNotifier notifier;
        QTimer timer;
        bool ready = false;
    };
    std::shared_ptr<State> m_state;
    int m_timeoutMs;
};

} // namespace

QCoro::Task<PgConnection::Opened> PgConnection::open(QByteArray conninfo, int timeoutMs) {
    Opened opened;
    PGconn* conn = PQconnectStart(conninfo.constData());
    if (!conn) {
        opened.error = QStringLiteral("out of memory");
        co_return opened;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // libpq expects the first wait after `PQconnectStart` to be for writability, as if polling had
    // just returned WRITING.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        const int socket = PQsocket(conn);
        // The deadline covers all polling rounds together. For example, with a 10000 ms limit and
        // 9990 ms already spent, the last wait gets only 10 ms.
        const int left = timeoutMs - int(elapsed.elapsed());
        if (socket < 0 || left <= 0)
            break;
        SocketReady waiting(
            socket, status == PGRES_POLLING_READING ? QSocketNotifier::Read : QSocketNotifier::Write, left);
        const bool ready = co_await waiting;
        if (!ready)
            break;
        status = PQconnectPoll(conn);
    }
    if (status != PGRES_POLLING_OK || PQstatus(conn) != CONNECTION_OK) {
        // libpq's own message is used only when it reported a failure. Leaving the loop without
        // one means the socket was missing or time ran out.
        opened.error = PQstatus(conn) == CONNECTION_BAD || status == PGRES_POLLING_FAILED
                           ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                           : QStringLiteral("timed out connecting to the database");
        PQfinish(conn);
        co_return opened;
    }
    // Non-blocking mode is what lets `send` and `PQflush` return at once instead of waiting on the
    // socket.
    if (PQsetnonblocking(conn, 1) != 0) {
        opened.error = QStringLiteral("cannot switch the database connection to non-blocking mode");
        PQfinish(conn);
        co_return opened;
    }
    opened.connection.reset(new PgConnection(conn));
    co_return opened;
}

PgConnection::PgConnection(PGconn* conn)
    : m_conn(conn) {
    const int socket = PQsocket(conn);
    m_readNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    // Writability is watched only while `PQflush` still has data queued. Otherwise the notifier
    // would fire constantly.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PgConnection::onReadable);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PgConnection::onWritable);
}

PgConnection::~PgConnection() {
    // The notifiers are removed before `PQfinish` closes the socket they watch.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    PQfinish(m_conn);
}

bool PgConnection::isIdle() const {
    // The pool relies on this check: a connection left inside a transaction is not idle and is not
    // reused.
    return !m_broken && !m_running && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

QCoro::Task<PgResult> PgConnection::exec(QByteArray sql, PgParams params) {
    return run(std::move(sql), std::move(params), false);
}

QCoro::Task<PgResult> PgConnection::execScript(QByteArray sql) {
    return run(std::move(sql), {}, true);
}

QByteArray PgConnection::literal(const QByteArray& value) const {
    // libpq would stop at a zero byte and quote only what comes before it.
    if (value.contains('\0'))
        return {};
    char* quoted = PQescapeLiteral(m_conn, value.constData(), std::size_t(value.size()));
    if (!quoted)
        return {};
    QByteArray result(quoted);
    PQfreemem(quoted);
    return result;
}

QCoro::Task<PgResult> PgConnection::run(QByteArray sql, PgParams params, bool script) {
    if (m_broken)
        co_return PgResult::failure("08003", QStringLiteral("the database connection is closed"));
    if (m_running)
        co_return PgResult::failure("XX000",
                                    QStringLiteral("a statement is already running on this connection"));
    if (!send(sql, params, script))
        co_return PgResult::failure("08006", QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    // If flushing already failed inside `send`, `fail` has completed the statement, so
    // `await_ready` is true and the error result is taken without suspending. Resetting `m_result`
    // afterwards leaves the connection clean for the next statement.
    co_await Awaiter{this};
    PgResult result =
        m_result ? std::move(*m_result) : PgResult::failure("08006", QStringLiteral("no result"));
    m_result.reset();
    co_return result;
}

bool PgConnection::send(const QByteArray& sql, const PgParams& params, bool script) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const auto& param : params) {
        values.push_back(param ? param->constData() : nullptr);
        // A null pointer value is how libpq receives SQL NULL. Passing null types and formats
        // means the server infers the parameter types and everything is sent and returned as text.
        lengths.push_back(param ? int(param->size()) : 0);
    }
    const int sent = script ? PQsendQuery(m_conn, sql.constData())
                            : PQsendQueryParams(m_conn, sql.constData(), int(params.size()), nullptr,
                                                values.data(), lengths.data(), nullptr, 0);
    // A send can be refused without the connection being lost. In that case the call only fails,
    // and the connection is not marked broken.
    if (!sent) {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            m_broken = true;
            Q_EMIT broken();
        }
        return false;
    }
    m_running = true;
    m_result.reset();
    // Data is flushed right away. The write notifier takes over only when the first flush leaves
    // data behind.
    onWritable();
    return true;
}

void PgConnection::onWritable() {
    const int flushed = PQflush(m_conn);
    if (flushed < 0) {
        fail(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    // `PQflush` returns 1 while output remains, 0 when all of it has been sent and -1 on error.
    m_writeNotifier->setEnabled(flushed == 1);
}

void PgConnection::onReadable() {
    if (m_broken)
        return;
    if (!PQconsumeInput(m_conn)) {
        fail(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    // Notifications are passed on whether or not a statement is running, so LISTEN channels keep
    // working on an idle connection.
    while (PGnotify* notify = PQnotifies(m_conn)) {
        const QString channel = QString::fromUtf8(notify->relname);
        const QByteArray payload(notify->extra);
        PQfreemem(notify);
        Q_EMIT notification(channel, payload);
    }
    // `PQisBusy` guards `PQgetResult` so it never blocks. A null result means the statement has
    // finished.
    while (m_running && !PQisBusy(m_conn)) {
        PGresult* raw = PQgetResult(m_conn);
        if (!raw) {
            complete();
            return;
        }
        PgResult result(raw);
        // Keep the first error; otherwise the last result of the statement.
        if (!m_result || m_result->ok())
            m_result = std::move(result);
    }
}

void PgConnection::fail(const QString& message) {
    m_broken = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (m_running) {
        m_result = PgResult::failure("08006", message);
        // The pending statement is finished before `broken` is emitted, so its coroutine gets the
        // 08006 error rather than being left waiting.
        complete();
    }
    Q_EMIT broken();
}

void PgConnection::complete() {
    m_running = false;
    if (!m_result)
        m_result = PgResult::failure("08006", QStringLiteral("no result"));
    // Resuming is the last thing done here: the coroutine may send its next statement on this connection.
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}
