#pragma once

// Runs coroutine tasks of the tests to their end under a safety limit, and spins the event loop.

#include "task_outcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* out) {
    *out << '"' << value.toStdString() << '"';
}

namespace backend_test {

using task_outcome::Outcome;
using task_outcome::settleInto;

// Runs the event loop until the condition holds or the limit passes; returns the condition.
inline bool spinUntil(const std::function<bool()>& condition, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // As QTest::qWait does: objects given to deleteLater() go too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    settleInto(std::move(task), out);
    return out;
}

template <typename T> Outcome<T> run(QCoro::Task<T> task, int limitMs = 10000) {
    auto out = start(std::move(task));
    spinUntil([&] { return out->done; }, limitMs);
    return *out;
}

// The exception of an outcome as E; fails the test when the task did not end with an E.
template <typename E, typename T> std::optional<E> errorAs(const Outcome<T>& outcome) {
    if (!outcome.done) {
        ADD_FAILURE() << "the task did not end";
        return std::nullopt;
    }
    if (!outcome.error) {
        ADD_FAILURE() << "the task ended without an error";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "the task ended with another error: " << typeid(other).name() << " " << other.what();
    } catch (...) {
        ADD_FAILURE() << "the task ended with an unknown error";
    }
    return std::nullopt;
}

// The value of an outcome; fails the test when it ended with an error or did not end.
template <typename T> T valueOf(const Outcome<T>& outcome) {
    if (!outcome.done) {
        ADD_FAILURE() << "the task did not end";
        return T{};
    }
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the task failed: " << typeid(error).name() << " " << error.what();
        }
        return T{};
    }
    return *outcome.value;
}

inline bool succeeded(const Outcome<void>& outcome) {
    if (!outcome.done) {
        ADD_FAILURE() << "the task did not end";
        return false;
    }
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the task failed: " << typeid(error).name() << " " << error.what();
        }
        return false;
    }
    return true;
}

} // namespace backend_test
