#pragma once

#include "core/clock.h"
#include "core/process_runner.h"
#include "engine/desktop_platform.h"

#include <QString>
#include <QStringList>

#include <functional>

// The pieces for a Linux desktop session, all run as the signed-in user: the desktop's own
// proxy settings, chosen from the session's environment (XDG_CURRENT_DESKTOP,
// KDE_SESSION_VERSION); the core ended by signals, SIGTERM first; its leftover policy rules
// removed by tarn-netclean. binDir: where the core and tarn-netclean lie; interfaceAddresses:
// every address of every non-loopback interface, as text (empty on failure).
DesktopPlatform linuxDesktopPlatform(
    Clock& clock, ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses);
