#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <functional>

// A loopback port nothing listens on at this moment.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the event loop until the condition holds, for at most 5 seconds.
inline void processUntil(const std::function<bool()>& condition)
{
    QElapsedTimer spent;
    spent.start();
    while (!condition() && spent.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// --- Processes of other programs and other users on the loopback ------------------------------

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

// A user id no account has: processes run as it are another user's, to the kernel.
inline constexpr uid_t kOtherUser = 64123;

// Only root may run a process as another user (setpriv does it without an account).
inline bool canRunAsAnotherUser()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

// The program and arguments that run command as the other user, or as this process's own.
inline QStringList commandAs(bool otherUser, const QStringList& command)
{
    if (!otherUser)
        return command;
    const QString id = QString::number(kOtherUser);
    return QStringList { QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id,
        QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups") }
    + command;
}

// Sends message to 127.0.0.1:port from a shell of its own and waits until it has gone.
inline bool sendFromShell(bool otherUser, quint16 port, const QByteArray& message)
{
    const QStringList command = commandAs(otherUser,
        { QStringLiteral("bash"), QStringLiteral("-c"),
            QStringLiteral("printf %s \"$1\" > /dev/tcp/127.0.0.1/$2"), QStringLiteral("send"),
            QString::fromUtf8(message), QString::number(port) });
    QProcess shell;
    shell.start(command.first(), command.mid(1));
    bool finished = false;
    processUntil([&] { return (finished = shell.waitForFinished(10)); });
    return finished && shell.exitCode() == 0;
}

// A listener that is not this program: a Python script that writes down every message it gets.
class ForeignListener {
public:
    ForeignListener(bool otherUser, quint16 port)
    {
        const QString script
            = QStringLiteral("import socket, sys\n"
                             "s = socket.socket()\n"
                             "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                             "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                             "s.listen()\n"
                             "print('listening', flush=True)\n"
                             "while True:\n"
                             "    c, _ = s.accept()\n"
                             "    data = b''\n"
                             "    while True:\n"
                             "        try:\n"
                             "            chunk = c.recv(65536)\n"
                             "        except OSError:\n"
                             "            break\n"
                             "        if not chunk:\n"
                             "            break\n"
                             "        data += chunk\n"
                             "    print('got:' + data.decode('utf-8', 'replace'), flush=True)\n"
                             "    c.close()\n");
        // The system's Python: one under root's home is not for other users to run.
        const QString system
            = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
        const QStringList command = commandAs(otherUser,
            { system.isEmpty() ? QStringLiteral("python3") : system, QStringLiteral("-c"), script,
                QString::number(port) });
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(command.first(), command.mid(1));
        processUntil([&] { return output().contains(QStringLiteral("listening")); });
    }
    ~ForeignListener()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool listening() { return output().contains(QStringLiteral("listening")); }
    // Everything it printed so far.
    QString output()
    {
        m_process.waitForReadyRead(10);
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

private:
    QProcess m_process;
    QString m_output;
};
