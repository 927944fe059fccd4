/*
 * Hands out pooled PostgreSQL connections through `PgLease`, which gives its connection back to
 * the pool when it is released or destroyed. `m_all` owns every open connection, and `m_idle`
 * holds those ready for reuse. `acquire` reuses an idle connection, opens a new one while under
 * `m_maxSize`, or else queues a waiter with a 10-second timer. `release` and `handOver` pass
 * returned connections to the first eligible waiter. Non-idle connections are discarded and, if
 * anyone is waiting, replaced.
 */
#include "pg_pool.h"

#include <algorithm>

namespace {
constexpr int kAcquireTimeoutMilliseconds = 10'000;
}

PgLease::PgLease(PgLease&& other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr))
    , m_connection(std::exchange(other.m_connection, nullptr)) {}

PgLease& PgLease::operator=(PgLease&& other) noexcept {
    if (this != &other) {
        release();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_connection = std::exchange(other.m_connection, nullptr);
    }
    return *this;
}

PgLease::~PgLease() {
    release();
}

void PgLease::release() {
    // A moved-from or empty lease has no pool or connection, so releasing it does nothing.
    // Clearing both pointers makes a second release harmless too.
    if (m_pool && m_connection)
        m_pool->release(m_connection);
    m_pool = nullptr;
    m_connection = nullptr;
}

PgPool::PgPool(QByteArray conninfo, int maxSize, QObject* parent)
    : QObject(parent)
    , m_conninfo(std::move(conninfo))
    , m_maxSize(std::max(1, maxSize)) {}

PgPool::~PgPool() {
    for (PgConnection* connection : m_all)
        delete connection;
}

// Takes the most recently returned connection. Any connection that is no longer idle, because it
// is broken or inside a transaction, is discarded on the way.
PgConnection* PgPool::takeIdle() {
    while (!m_idle.empty()) {
        PgConnection* connection = m_idle.back();
        m_idle.pop_back();
        if (connection->isIdle())
            return connection;
        discard(connection);
    }
    return nullptr;
}

QCoro::Task<PgConnection*> PgPool::openConnection() {
    // Connections still opening count toward the size cap. For example, with a maximum of 4, three
    // open connections and one opening, the next `acquire` has to wait.
    ++m_opening;
    PgConnection::Opened opened = co_await PgConnection::open(m_conninfo);
    --m_opening;
    if (!opened.connection) {
        m_lastError = opened.error;
        m_lastErrorCode = "PGRST000";
        co_return nullptr;
    }
    m_all.push_back(opened.connection.get());
    co_return opened.connection.release();
}

QCoro::Task<> PgPool::replaceDiscarded() {
    if (PgConnection* connection = co_await openConnection())
        handOver(connection);
}

QCoro::Task<PgLease> PgPool::acquire() {
    if (PgConnection* idle = takeIdle())
        co_return PgLease(this, idle);
    // When opening fails, the returned lease is empty and the reason is in `m_lastError` with code
    // PGRST000.
    if (int(m_all.size()) + m_opening < m_maxSize) {
        if (PgConnection* fresh = co_await openConnection())
            co_return PgLease(this, fresh);
        co_return PgLease();
    }
    auto waiter = m_waiters.emplace(m_waiters.end());
    waiter->timer = std::make_unique<QTimer>();
    waiter->timer->setSingleShot(true);
    // On timeout the waiter resumes with no connection. The `timedOut` flag keeps `handOver` from
    // giving it one afterwards.
    connect(waiter->timer.get(), &QTimer::timeout, this, [this, waiter] {
        waiter->timedOut = true;
        auto handle = waiter->handle;
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
    waiter->timer->start(kAcquireTimeoutMilliseconds);
    co_await WaitAwaiter{this, waiter};
    PgConnection* connection = waiter->connection;
    // The waiter's entry is removed only after resuming, so the timer and the handle stay valid
    // until then.
    m_waiters.erase(waiter);
    if (!connection) {
        m_lastError = QStringLiteral("timed out waiting for a database connection");
        m_lastErrorCode = "PGRST003";
        co_return PgLease();
    }
    co_return PgLease(this, connection);
}

void PgPool::release(PgConnection* connection) {
    // A connection still running a statement or inside a transaction cannot be reused, so it is
    // dropped.
    if (!connection->isIdle()) {
        discard(connection);
        // A place was freed: a waiter gets a new connection once it is open.
        if (!m_waiters.empty())
            replaceDiscarded();
        return;
    }
    handOver(connection);
}

void PgPool::handOver(PgConnection* connection) {
    for (Waiter& waiter : m_waiters) {
        // Waiters that already hold a connection, have timed out or are not yet suspended are
        // skipped. If no waiter is eligible, the connection goes back to the idle list.
        if (waiter.connection || waiter.timedOut || !waiter.handle)
            continue;
        waiter.connection = connection;
        waiter.timer->stop();
        auto handle = waiter.handle;
        // Resume from the event loop, not from inside the releasing coroutine.
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
        return;
    }
    m_idle.push_back(connection);
}

void PgPool::discard(PgConnection* connection) {
    m_all.erase(std::remove(m_all.begin(), m_all.end(), connection), m_all.end());
    m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), connection), m_idle.end());
    // The connection is deleted later because `discard` may run while a signal or coroutine of
    // that same connection is still on the stack.
    connection->deleteLater();
}
