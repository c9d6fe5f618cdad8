#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A desktop session of this test's own: a temporary home (HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR) and a session bus made by dbus-run-session in it, named in this process's
// DBUS_SESSION_BUS_ADDRESS, so that every tool the test runs, and the dconf service the bus
// starts for them, works there and nowhere else. The previous environment comes back, and the
// bus ends, with the object (the bus also ends when this process does: it lives as long as
// its session's standard input stays open).
class PrivateSession {
public:
    PrivateSession();
    ~PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    bool up() const { return !m_address.isEmpty(); }
    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }
    // From now on the tools this process runs find no session bus (and cannot start one).
    void loseTheBus();

    // Runs a tool to its end (10 s at most) in this session; its standard output, trimmed.
    static QString run(const QString& program, const QStringList& arguments);

private:
    void setEnvironment(const char* name, const QByteArray& value);

    QTemporaryDir m_home;
    QProcess m_session;
    QString m_address;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};
