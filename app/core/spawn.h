#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

namespace detail {
// The failure of a detached task nobody asked about: one warning line in "tarn.core".
void warnDetachedFailure(const std::exception_ptr& failure);

template <typename T>
QCoro::Task<> containDetached(QCoro::Task<T> task, std::function<void(std::exception_ptr)> onError)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError)
            onError(std::current_exception());
        else
            warnDetachedFailure(std::current_exception());
    }
}
} // namespace detail

// Starts a task without waiting for it. Tasks run eagerly up to their first wait and free
// themselves when done; a failure goes to onError (or, without one, to a warning line)
// instead of vanishing inside an orphaned frame.
template <typename T> void spawn(QCoro::Task<T> task, std::function<void(std::exception_ptr)> onError = {})
{
    detail::containDetached(std::move(task), std::move(onError));
}
