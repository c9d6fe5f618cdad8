#pragma once

#include <QString>

#include <stdexcept>

// Why a connect could not bring the core up, kept for whoever asked for the connect: the
// screen's toast and tarnctl name it in the user's words (ui/start_failure_text.h), while
// singbox.log keeps the platform's own.
struct StartFailure {
    enum class Cause {
        CoreMissing, // no core file beside the executable; detail: its path
        CoreNotStartable, // the file is there but the system did not start it; detail: its path
        CoreStopped, // the core ended within its readiness wait; detail: its first error line, if any
        PortTaken, // another program listens on a port the core needs; detail: "127.0.0.1:<port>"
        FileNotWritable, // a file in the data folder cannot be written; detail: its path
    };

    StartFailure(Cause why, QString what, QString heldBy = {})
        : cause(why)
        , detail(std::move(what))
        , holder(std::move(heldBy))
    {
    }

    Cause cause;
    QString detail;
    // PortTaken: the program that listens there, when the platform tells; empty otherwise.
    QString holder;

    bool operator==(const StartFailure&) const = default;
};

// Thrown where a start fails for a reason the user can act on; what() holds the platform's
// own words for the log.
class StartFailureError : public std::runtime_error {
public:
    StartFailureError(StartFailure failure, const std::string& platformText)
        : std::runtime_error(platformText)
        , m_failure(std::move(failure))
    {
    }
    const StartFailure& failure() const { return m_failure; }

private:
    StartFailure m_failure;
};
