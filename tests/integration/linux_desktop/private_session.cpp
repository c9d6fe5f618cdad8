/*
 * Makes a throwaway desktop session by changing this process's own environment, which the tools it
 * starts inherit. The folders and variables come first, then the bus, and its address is published
 * last. The environment is shared by the whole process, so a second session alive at the same time
 * would redirect the first one's tools too.
 */
#include "private_session.h"

#include <QDir>
#include <QFile>

PrivateSession::PrivateSession()
{
    QDir(m_home.path()).mkpath(QStringLiteral("config"));
    QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(
        m_home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnvironment("HOME", m_home.path().toUtf8());
    setEnvironment("XDG_CONFIG_HOME", configDir().toUtf8());
    setEnvironment("XDG_RUNTIME_DIR", m_home.filePath(QStringLiteral("runtime")).toUtf8());
    // An empty pair of braces gives a null value, which unsets the variable. With DISPLAY gone as
    // well, tools cannot fall back on a bus found through the user's X display.
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", {});
    setEnvironment("DISPLAY", {});
    // The session's one program prints the bus's address and waits for its input to close.
    m_session.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_session.start(QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null") });
    // On failure m_address stays empty, which is what up() reports.
    if (!m_session.waitForStarted(5000) || !m_session.waitForReadyRead(10000))
        return;
    m_address = QString::fromUtf8(m_session.readLine()).trimmed();
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateSession::~PrivateSession()
{
    // End of input makes cat exit, and dbus-run-session then ends the bus with it.
    m_session.closeWriteChannel();
    if (!m_session.waitForFinished(5000))
        m_session.kill();
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void PrivateSession::setEnvironment(const char* name, const QByteArray& value)
{
    // Only the first change of a variable is saved. The bus address is cleared, set and perhaps
    // cleared again by loseTheBus(), yet the value from before the session is what comes back.
    if (std::none_of(
            m_saved.begin(), m_saved.end(), [name](const auto& saved) { return saved.first == name; }))
        m_saved.append({ QByteArray(name),
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt });
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

void PrivateSession::loseTheBus()
{
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", {});
}

QString PrivateSession::run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000))
        tool.kill();
    // The exit code is dropped, and a tool that cannot start gives an empty string, so callers
    // have to check the effect itself.
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}
