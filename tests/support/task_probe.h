#pragma once

#include <QCoreApplication>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Starts a task and records how it ends, so a test can drive a manual clock and look at
// the outcome without blocking. (QCoro::waitFor never returns for a task that throws.)
template <typename T = void> class TaskProbe {
public:
    explicit TaskProbe(QCoro::Task<T> task) { watch(std::move(task), m_state); }
    TaskProbe(const TaskProbe&) = delete;

    bool done() const { return m_state->done; }
    bool failed() const { return bool(m_state->error); }
    std::exception_ptr error() const { return m_state->error; }

    template <typename U = T>
    requires(!std::is_void_v<U>) const U& result() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return *m_state->result;
    }

private:
    struct Empty { };
    // Shared with the watching frame: a probe that goes before its task ends (a test that
    // stops looking) must not be written to when the task ends later.
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> result;
    };
    static QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                state->result = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Runs a task on the real event loop until it ends; rethrows its failure.
template <typename T> T waitForTask(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    while (!probe.done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if constexpr (std::is_void_v<T>) {
        if (probe.failed())
            std::rethrow_exception(probe.error());
    } else {
        return probe.result();
    }
}
