#pragma once

#include "pg_result.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringBuilder>
#include <coroutine>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

using PgParams = QList<std::optional<QByteArray>>; // text parameters; nullopt is SQL NULL

inline std::optional<QByteArray> pgParam(const QByteArray& value) {
    return value;
}
inline std::optional<QByteArray> pgParam(const char* value) {
    return QByteArray(value);
}
inline std::optional<QByteArray> pgParam(const std::optional<QByteArray>& value) {
    return value;
}
inline std::optional<QByteArray> pgParam(std::nullopt_t) {
    return std::nullopt;
}
template <typename A, typename B> std::optional<QByteArray> pgParam(const QStringBuilder<A, B>& value) {
    return QByteArray(value);
}

// Builds statement parameters. (A braced list inside a co_await expression trips GCC 12, so statements are
// given their parameters through this function.)
template <typename... Values> PgParams pgParams(const Values&... values) {
    PgParams params;
    params.reserve(sizeof...(Values));
    (params.append(pgParam(values)), ...);
    return params;
}

// One libpq connection driven by the event loop: a statement is sent without blocking and the awaiting
// coroutine resumes when the socket notifier has collected its result, so any number of connections work
// at the same time on one thread.
class PgConnection : public QObject {
    Q_OBJECT
public:
    struct Opened {
        std::unique_ptr<PgConnection> connection; // null on failure
        QString error;
    };
    // Opens a connection without blocking the event loop (PQconnectStart / PQconnectPoll), within a time
    // limit.
    static QCoro::Task<Opened> open(QByteArray conninfo, int timeoutMs = 10'000);
    ~PgConnection() override;

    bool isBroken() const { return m_broken; }
    bool isIdle() const; // no statement running and no transaction open

    // Runs one statement (text parameters and results). Never throws.
    QCoro::Task<PgResult> exec(QByteArray sql, PgParams params = {});
    // Runs several statements separated by semicolons in one round trip (the simple query protocol: no
    // parameters, so every value in `sql` must come from `literal`). The first error, else the last result.
    QCoro::Task<PgResult> execScript(QByteArray sql);
    // `value` as a quoted SQL string literal, escaped for this connection; empty when it cannot be one
    // (a zero byte, or text that is not valid in the connection's encoding).
    QByteArray literal(const QByteArray& value) const;

Q_SIGNALS:
    void notification(const QString& channel, const QByteArray& payload);
    void broken();

private:
    explicit PgConnection(PGconn* conn);

    struct Awaiter {
        PgConnection* connection;
        bool await_ready() const noexcept { return !connection->m_running; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { connection->m_waiter = handle; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<PgResult> run(QByteArray sql, PgParams params, bool script);
    bool send(const QByteArray& sql, const PgParams& params, bool script);
    void onReadable();
    void onWritable();
    void fail(const QString& message);
    void complete();

    PGconn* m_conn;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    bool m_running = false;
    bool m_broken = false;
    std::optional<PgResult> m_result;
    std::coroutine_handle<> m_waiter;
};
