#pragma once

#include "pg_pool.h"

// The database roles a request may act as. The gateway logs in as a role without rights of its own and
// switches to one of these for each transaction.
enum class DbRole { Anon, Authenticated, Service };

QByteArray dbRoleName(DbRole role);

// One transaction on a pooled connection, acting as a request role with the request's JWT claims.
// A transaction left open is rolled back by discarding its connection.
class DbTransaction {
public:
    DbTransaction() = default;
    DbTransaction(DbTransaction&&) noexcept = default;
    DbTransaction& operator=(DbTransaction&&) noexcept = default;

    // Opens the transaction; check ok() (error() tells why it failed: no connection, or a database error).
    static QCoro::Task<DbTransaction> begin(PgPool& pool, DbRole role, QByteArray claims,
                                            int statementTimeoutMs = 15'000);

    bool ok() const { return m_lease && m_error.sqlState().isEmpty(); }
    const PgResult& error() const { return m_error; }
    PgConnection* connection() const { return m_lease.get(); }

    QCoro::Task<PgResult> exec(QByteArray sql, PgParams params = {});
    QCoro::Task<PgResult> commit();
    QCoro::Task<> rollback();

    // Runs one statement in its own transaction: commit on success, rollback on error.
    static QCoro::Task<PgResult> run(PgPool& pool, DbRole role, QByteArray claims, QByteArray sql,
                                     PgParams params = {});

private:
    PgLease m_lease;
    PgResult m_error;
};
