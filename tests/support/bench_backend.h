#pragma once

// What the benchmarks that run against a local backend share: reading the backend's env file, and waiting
// for a backend call in the event loop.

#include "task_outcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace bench_backend {

[[noreturn]] inline void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The KEY=value lines of a local backend's backend.env (values may be single-quoted).
inline QHash<QString, QString> readEnv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    QHash<QString, QString> values;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const qsizetype equals = raw.indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray value = raw.mid(equals + 1);
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        values.insert(QString::fromUtf8(raw.left(equals)), QString::fromUtf8(value));
    }
    return values;
}

using task_outcome::Outcome;
using task_outcome::settleInto;

// Runs the event loop until the task has ended; its exception is rethrown here. It blocks between events:
// QCoreApplication::processEvents(flags, ms) would drop WaitForMoreEvents and spin, and that spinning would
// be counted as the client's CPU time.
template <typename T> T await(QCoro::Task<T> task, int limitMs = 120'000) {
    auto out = std::make_shared<Outcome<T>>();
    settleInto(std::move(task), out);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [] {});
    guard.start(limitMs);
    while (!out->done) {
        if (!guard.isActive())
            fail(QStringLiteral("a backend call did not end within %1 s").arg(limitMs / 1000));
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

} // namespace bench_backend
