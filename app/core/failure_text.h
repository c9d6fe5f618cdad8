#pragma once

#include <QString>

#include <exception>

// What a caught failure says, for a log line: the exception's message, or "unknown failure"
// for anything that is not a std::exception. Call it inside a catch block or pass the failure.
QString failureText(const std::exception_ptr& failure = std::current_exception());
