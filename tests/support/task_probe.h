#pragma once

#include <QCoreApplication>
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Starts a task and records how it ends, so a test can drive a manual clock and look at
// the outcome without blocking. (QCoro::waitFor never returns for a task that throws.)
template <typename T = void> class TaskProbe {
public:
    explicit TaskProbe(QCoro::Task<T> task) { watch(std::move(task)); }
    TaskProbe(const TaskProbe&) = delete;

    bool done() const { return m_done; }
    bool failed() const { return bool(m_error); }
    std::exception_ptr error() const { return m_error; }

    template <typename U = T>
    requires(!std::is_void_v<U>) const U& result() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_result;
    }

private:
    struct Empty { };
    QCoro::Task<> watch(QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                m_result = co_await std::move(task);
            }
        } catch (...) {
            m_error = std::current_exception();
        }
        m_done = true;
    }

    bool m_done = false;
    std::exception_ptr m_error;
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> m_result;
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
