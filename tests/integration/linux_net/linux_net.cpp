/*
 * Helpers for tests that need a network and a program with limited rights: they lay routes over
 * loopback, look at rules and links, install copies of a program and build its config. Changes are
 * made with the ip tool and apply to the network namespace the process runs in.
 */
#include "linux_net.h"

#include "engine/config_builder.h"
#include "engine/control_secret.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QThread>

#include <iostream>

namespace linuxnet {

bool setUpNetwork()
{
    // The order matters: lo must be up before routes can go through it. A second run in the same
    // namespace fails, because ip refuses to add a route that exists.
    const QList<QStringList> steps {
        { "link", "set", "lo", "up" },
        { "route", "add", "default", "dev", "lo" },
        { "-6", "addr", "add", "2001:db8::2/64", "dev", "lo", "nodad" },
        { "-6", "route", "add", "default", "dev", "lo" },
    };
    for (const QStringList& step : steps) {
        const ToolRun run = runTool(QStringLiteral("ip"), step);
        if (run.exitCode != 0) {
            std::cout << "ip " << step.join(u' ').toStdString() << ": " << run.output.toStdString()
                      << std::endl;
            // Stops at the first failure and leaves the earlier steps in place.
            return false;
        }
    }
    return true;
}

QStringList rules(const QString& family)
{
    return runTool(QStringLiteral("ip"), { family, QStringLiteral("rule") })
        .output.split(u'\n', Qt::SkipEmptyParts);
}

bool ipv6Answers()
{
    // Asks the kernel for a routing decision and sends no packet. The address is outside the
    // 2001:db8::/64 that setUpNetwork() puts on lo, so that network's own route does not cover it
    // and the default route has to.
    return runTool(QStringLiteral("ip"), { "-6", "route", "get", "2001:db8:1::1" }).exitCode == 0;
}

bool linkExists(const QString& name)
{
    return QNetworkInterface::interfaceFromName(name).isValid();
}

bool waitForLink(const QString& name, bool present, int limitMs)
{
    QElapsedTimer spent;
    spent.start();
    while (linkExists(name) != present && spent.elapsed() < limitMs)
        QThread::msleep(50);
    // Looks once more, so a change during the last sleep still counts.
    return linkExists(name) == present;
}

QString installCopy(const QString& program, const QString& folder, const QString& name, bool capable)
{
    const QString copy = QDir(folder).filePath(name);
    // QFile::copy() does not overwrite, so a copy from an earlier call would make it fail.
    QFile::remove(copy);
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // The folder gets the same 0755 rights, since another user must be able to enter it to run the
    // copy. Folders above it are not changed.
    if (!QFile::copy(program, copy) || !QFile::setPermissions(copy, everyone)
        || !QFile::setPermissions(folder, everyone)) {
        std::cout << "could not copy " << program.toStdString() << " to " << copy.toStdString() << std::endl;
        return {};
    }
    if (capable) {
        // Comes after the copying because file capabilities belong to the file itself and are not
        // carried over. With "ep" the program has the capability as soon as it starts, even under
        // a user who is not root.
        const ToolRun set = runTool(QStringLiteral("setcap"), { QStringLiteral("cap_net_admin=ep"), copy });
        if (set.exitCode != 0) {
            std::cout << "setcap: " << set.output.toStdString() << std::endl;
            return {};
        }
    }
    return copy;
}

QStringList asNobody(const QString& program, const QStringList& arguments)
{
    // These are setpriv's options. Clearing the groups drops the supplementary ones the caller
    // would otherwise pass on, and "--" keeps the program's own arguments from being read as
    // options.
    return QStringList { QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
        QStringLiteral("--clear-groups"), QStringLiteral("--"), program }
    + arguments;
}

QByteArray programConfig()
{
    // The server address is on loopback, so connecting to it stays on this machine.
    const QStringList links { QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:24431?security=tls&sni=a.example#A") };
    return QByteArray::fromStdString(
        coreconfig::buildConfigFromLinks(links, false, 0, RuleSetFolder(QStringLiteral("/nonexistent")),
            false, coreconfig::newControlSecret(), coreconfig::TunRouting::Pinned));
}

} // namespace linuxnet
