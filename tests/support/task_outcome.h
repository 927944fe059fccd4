#pragma once

// The end of a coroutine task, kept for whoever waits for it in the event loop (tests and benchmarks).

#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace task_outcome {

// The task's value, or the exception it ended with; `done` false while it runs.
template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

} // namespace task_outcome
