#ifndef _WIN32

#include "startup/instance_killer_linux.h"

#include "core/clock.h"
#include "core/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <sys/pidfd.h>
#include <unistd.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 50ms;

// The real uid: the first number of status' "Uid:" line.
std::optional<uid_t> realUid(const QString& processDir)
{
    QFile status(processDir + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uid_t uid = fields.value(0).toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

bool runs(const QString& processDir, const QString& executablePath)
{
    QString exe = QFile::symLinkTarget(processDir + QStringLiteral("/exe"));
    // The kernel marks a file replaced since the start so; the program is the same one.
    exe.remove(QStringLiteral(" (deleted)"));
    return !exe.isEmpty() && exe == executablePath;
}

// When the process started, in clock ticks since boot: stat's 22nd field, counted after the
// name in parentheses (which may hold spaces and parentheses itself).
std::optional<qulonglong> startTime(const QString& processDir)
{
    QFile stat(processDir + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    bool ok = false;
    const qulonglong ticks = fields.value(19).toULongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

bool isInstance(const QString& processDir, const QString& executable, uid_t uid)
{
    return realUid(processDir) == uid && runs(processDir, executable);
}

// Only the copies that were running at least `margin` before this one: one started later, or
// just before it, is a start handing its link over (or a restore run leaving the network to
// the instance) and ends by itself.
bool startedBefore(const QString& processDir, const std::optional<qulonglong>& ownStart, qulonglong margin)
{
    if (!ownStart)
        return true;
    const auto start = startTime(processDir);
    return start && *start + margin < *ownStart;
}

bool hasEnded(int pidfd)
{
    pollfd watch { pidfd, POLLIN, 0 };
    return ::poll(&watch, 1, 0) > 0;
}

} // namespace

QList<pid_t> otherInstances(const QString& procRoot, const QString& executablePath, pid_t ownPid, uid_t uid,
    std::chrono::milliseconds startedAtLeast)
{
    const QString executable = QFileInfo(executablePath).canonicalFilePath();
    const auto ownStart = startTime(procRoot + u'/' + QString::number(ownPid));
    const auto margin = qulonglong(startedAtLeast.count()) * qulonglong(::sysconf(_SC_CLK_TCK)) / 1000;
    QList<pid_t> found;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || pid == ownPid)
            continue;
        const QString dir = procRoot + u'/' + entry;
        if (isInstance(dir, executable, uid) && startedBefore(dir, ownStart, margin))
            found << pid;
    }
    return found;
}

QCoro::Task<> endOtherInstances(Clock& clock, QString executablePath, pid_t ownPid,
    std::chrono::milliseconds wait, std::chrono::milliseconds startedAtLeast)
{
    const QString procRoot = QStringLiteral("/proc");
    const QString executable = QFileInfo(executablePath).canonicalFilePath();
    QList<int> ending;
    for (const pid_t pid : otherInstances(procRoot, executable, ownPid, ::getuid(), startedAtLeast)) {
        const int pidfd = ::pidfd_open(pid, 0);
        if (pidfd < 0)
            continue; // gone already
        // Held now: if it is still the program, this signal reaches exactly it.
        if (!isInstance(procRoot + u'/' + QString::number(pid), executable, ::getuid())
            || ::pidfd_send_signal(pidfd, SIGTERM, nullptr, 0) != 0) {
            ::close(pidfd);
            continue;
        }
        qCInfo(lcStartup) << "asked the other instance" << pid << "to end";
        ending << pidfd;
    }
    for (auto waited = 0ms; !ending.isEmpty() && waited < wait; waited += kPollInterval) {
        co_await clock.sleep(kPollInterval);
        for (auto it = ending.begin(); it != ending.end();) {
            if (hasEnded(*it)) {
                ::close(*it);
                it = ending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const int pidfd : ending) {
        qCWarning(lcStartup) << "another instance did not end when asked; it is killed";
        ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
    }
}

#endif
