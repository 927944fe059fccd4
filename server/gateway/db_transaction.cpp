/*
 * Wraps one leased pool connection in a transaction that acts as a chosen role, with the request's
 * claims and a statement time limit. begin acquires the lease and sends the opening script. exec,
 * commit and rollback then use that lease, and commit and rollback give it back by resetting it.
 * Once the lease is gone, exec and commit fail with 25P01 and rollback does nothing. run chains
 * begin, exec and commit or rollback for a single statement.
 */
#include "db_transaction.h"

QByteArray dbRoleName(DbRole role) {
    switch (role) {
    case DbRole::Anon:
        return "anon";
    case DbRole::Authenticated:
        return "authenticated";
    case DbRole::Service:
        return "service_role";
    }
    // Reached only for a value outside the three named roles, which falls back to anon.
    return "anon";
}

QCoro::Task<DbTransaction> DbTransaction::begin(PgPool& pool, DbRole role, QByteArray claims,
                                                int statementTimeoutMs) {
    DbTransaction transaction;
    transaction.m_lease = co_await pool.acquire();
    if (!transaction.m_lease) {
        // With no lease there is no connection, so the pool's last error code and text become what
        // ok() and error() report.
        transaction.m_error = PgResult::failure(pool.lastErrorCode(), pool.lastError());
        co_return transaction;
    }
    // One round trip opens the transaction and sets the role, the claims and the time limit: values are
    // quoted by libpq, as the simple query protocol that carries both statements takes no parameters.
    PgConnection& connection = *transaction.m_lease.get();
    const QByteArray claimsLiteral = connection.literal(claims);
    if (claimsLiteral.isEmpty()) {
        // What PostgreSQL answers for text it cannot take; the connection has not been used.
        transaction.m_error =
            PgResult::failure("22021", QStringLiteral("invalid byte sequence in the request's claims"));
        // Dropping the lease returns a connection on which no statement has run.
        transaction.m_lease = PgLease();
        co_return transaction;
    }
    // The third argument true makes each setting local to this transaction, so all three end with
    // its COMMIT or ROLLBACK.
    const QByteArray opening = "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_catalog.set_config('role', " +
                               connection.literal(dbRoleName(role)) +
                               ", true), pg_catalog.set_config('request.jwt.claims', " + claimsLiteral +
                               ", true), pg_catalog.set_config('statement_timeout', " +
                               connection.literal(QByteArray::number(statementTimeoutMs)) + ", true)";
    PgResult opened = co_await connection.execScript(opening);
    if (!opened.ok()) {
        transaction.m_error = opened;
        // The error stays in m_error, and the rollback clears the lease, so ok() is false either
        // way.
        co_await transaction.rollback();
    }
    co_return transaction;
}

QCoro::Task<PgResult> DbTransaction::exec(QByteArray sql, PgParams params) {
    if (!m_lease)
        co_return PgResult::failure("25P01", QStringLiteral("no transaction"));
    co_return co_await m_lease->exec(std::move(sql), std::move(params));
}

QCoro::Task<PgResult> DbTransaction::commit() {
    if (!m_lease)
        co_return PgResult::failure("25P01", QStringLiteral("no transaction"));
    PgResult result = co_await m_lease->exec("COMMIT");
    // The lease is cleared even when COMMIT fails, so a transaction ends here whatever the result.
    m_lease = PgLease();
    co_return result;
}

QCoro::Task<> DbTransaction::rollback() {
    if (!m_lease)
        co_return;
    // The outcome of ROLLBACK is not checked, and the lease is released regardless.
    co_await m_lease->exec("ROLLBACK");
    m_lease = PgLease();
}

QCoro::Task<PgResult> DbTransaction::run(PgPool& pool, DbRole role, QByteArray claims, QByteArray sql,
                                         PgParams params) {
    // Uses the default time limit of 15 000 ms.
    DbTransaction transaction = co_await begin(pool, role, std::move(claims));
    if (!transaction.ok())
        co_return transaction.error();
    PgResult result = co_await transaction.exec(std::move(sql), std::move(params));
    if (!result.ok()) {
        co_await transaction.rollback();
        co_return result;
    }
    PgResult committed = co_await transaction.commit();
    // A failed commit replaces the statement's result; otherwise the statement's own result, rows
    // included, is returned.
    if (!committed.ok())
        co_return committed;
    co_return result;
}
