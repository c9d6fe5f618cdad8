#pragma once

#include "engine/desktop_vpn.h"
#include "task_probe.h"

#include <QFile>
#include <QStringList>

#include <utility>

// Whether a new reconnect loop could begin now, asked while the tunnel is down (a loop that
// finds it up ends without a word) and without touching it: with nothing to connect to, a free
// loop writes one "…=NO_SOURCE" line under its tag to the debug log and does nothing else,
// while one still held by an earlier loop returns without a word.
// links: what the engine's linksToConnect answers, emptied for the question.
inline bool reconnectLoopFree(DesktopVpn& vpn, QStringList& links, const QString& debugLogPath)
{
    const QByteArray tag = "loop-free?";
    const auto said = [&] {
        QFile log(debugLogPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count(tag + "=NO_SOURCE") : 0;
    };
    const auto before = said();
    const QStringList saved = std::exchange(links, {});
    TaskProbe<> ask(vpn.reconnectWithRetry(QString::fromLatin1(tag)));
    links = saved;
    return ask.done() && said() > before;
}
