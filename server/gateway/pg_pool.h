#pragma once

#include "pg_connection.h"

#include <QObject>
#include <QTimer>
#include <list>
#include <vector>

class PgPool;

// A connection borrowed from the pool, given back when the lease ends.
class PgLease {
public:
    PgLease() = default;
    PgLease(PgPool* pool, PgConnection* connection)
        : m_pool(pool)
        , m_connection(connection) {}
    PgLease(PgLease&& other) noexcept;
    PgLease& operator=(PgLease&& other) noexcept;
    PgLease(const PgLease&) = delete;
    PgLease& operator=(const PgLease&) = delete;
    ~PgLease();

    explicit operator bool() const { return m_connection != nullptr; }
    PgConnection* operator->() const { return m_connection; }
    PgConnection* get() const { return m_connection; }
    void release();

private:
    PgPool* m_pool = nullptr;
    PgConnection* m_connection = nullptr;
};

// A bounded set of database connections shared by all requests. Requests beyond the bound wait in order;
// a request that cannot get a connection in time gets an empty lease (the caller answers 504).
//
// One thread and asynchronous libpq calls rather than a thread pool: every request spends its time waiting
// for PostgreSQL, so the event loop is never the bottleneck, and nothing in the gateway needs locks.
class PgPool : public QObject {
    Q_OBJECT
public:
    PgPool(QByteArray conninfo, int maxSize, QObject* parent = nullptr);
    ~PgPool() override;

    QCoro::Task<PgLease> acquire();
    QString lastError() const { return m_lastError; }
    // "PGRST003" after waiting too long for a connection, "PGRST000" when none could be opened.
    QByteArray lastErrorCode() const { return m_lastErrorCode; }
    int maxSize() const { return m_maxSize; }

private:
    friend class PgLease;
    struct Waiter {
        std::coroutine_handle<> handle;
        PgConnection* connection = nullptr;
        bool timedOut = false;
        std::unique_ptr<QTimer> timer;
    };
    struct WaitAwaiter {
        PgPool* pool;
        std::list<Waiter>::iterator waiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };

    PgConnection* takeIdle();
    QCoro::Task<PgConnection*> openConnection();
    QCoro::Task<> replaceDiscarded();
    void release(PgConnection* connection);
    void handOver(PgConnection* connection);
    void discard(PgConnection* connection);

    QByteArray m_conninfo;
    int m_maxSize;
    std::vector<PgConnection*> m_all;
    int m_opening = 0; // connections being opened: they count against the bound
    std::vector<PgConnection*> m_idle;
    std::list<Waiter> m_waiters;
    QString m_lastError;
    QByteArray m_lastErrorCode;
};
