/*
 * Finds processes by reading their entries in a /proc tree. A scan takes the numeric directory
 * names and puts each through the same check as a single pid: first the real uid, then argv[0].
 * Nothing is held between the reads, so a process that ends midway just fails the check.
 */
#include "engine/proc_scan.h"

#ifdef __linux__

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <optional>

namespace procscan {

namespace {

// The whole of a small /proc file; the empty text when it cannot be read.
QByteArray readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The first number of the "Uid:" line: the real uid.
std::optional<uint> realUid(const QByteArray& status)
{
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        bool ok = false;
        // "Uid:\t1000\t1001\t1001\t1001" loses its label, simplified() turns the tabs into single
        // spaces, and the first field gives 1000.
        const uint uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
        return ok ? std::optional<uint>(uid) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool runs(const QString& procRoot, qint64 pid, uint uid, const QString& program)
{
    const QString entry = procRoot + u'/' + QString::number(pid);
    // An unreadable status gives no uid, which equals no number, not even root's 0.
    if (realUid(readEntry(entry + QStringLiteral("/status"))) != uid)
        return false;
    const QByteArray commandLine = readEntry(entry + QStringLiteral("/cmdline"));
    const qsizetype end = commandLine.indexOf('\0');
    // Arguments end with a NUL; an empty cmdline gives -1 and an empty argv[0] gives 0, and both
    // are refused.
    return end > 0 && QFile::decodeName(commandLine.left(end)) == program;
}

QList<qint64> find(const QString& procRoot, uint uid, const QString& program)
{
    QList<qint64> found;
    const qint64 self = ::getpid();
    for (const QString& name : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (numeric && pid > 0 && pid != self && runs(procRoot, pid, uid, program))
            found.append(pid);
    }
    return found;
}

} // namespace procscan

#endif
