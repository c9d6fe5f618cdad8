/*
 * Runs tarn-netclean from the core's folder with a time limit and turns each way it can go wrong
 * into a log line, so a caller's shutdown goes on regardless.
 */
#include "engine/tunnel_leftovers.h"

#include "core/failure_text.h"
#include "core/log_categories.h"

#include <QDir>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Its own waits on the kernel end within 2 s each.
constexpr auto kNetcleanLimit = 5s;
const QString kNetcleanFileName = QStringLiteral("tarn-netclean");
const QString kIncludeActive = QStringLiteral("--include-active");

} // namespace

QString netcleanPath(const QString& binDir)
{
    return QDir(binDir).filePath(kNetcleanFileName);
}

// binDir is taken by value, so the coroutine keeps its own copy across the wait; processes is a
// reference and must outlive it.
QCoro::Task<> removeTunnelLeftovers(ProcessRunner& processes, QString binDir, bool includeActive)
{
    const QStringList arguments = includeActive ? QStringList { kIncludeActive } : QStringList {};
    try {
        const ProcessResult result
            = co_await processes.run(netcleanPath(binDir), arguments, kNetcleanLimit, OnTimeout::Kill);
        // Checked before the exit code, which tells nothing about a run that was cut off.
        if (!result.finished)
            qCWarning(lcEngine) << "removing the tunnel's leftovers took too long; tarn-netclean was ended";
        else if (result.exitCode != 0)
            qCWarning(lcEngine).noquote() << "removing the tunnel's leftovers failed:"
                                          << QString::fromUtf8(result.standardError).trimmed();
    } catch (...) {
        qCWarning(lcEngine).noquote() << "removing the tunnel's leftovers failed:" << failureText();
    }
}
