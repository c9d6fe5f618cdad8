#pragma once

#include "core/process_runner.h"

#include <QCoroTask>
#include <QString>

// tarn-netclean, which lies beside the core on Linux and carries cap_net_admin as the core does:
// it removes the policy rules and routes a core that was killed leaves behind (with
// includeActive it first removes the core's adapter, also a working one). Bounded by a limit;
// never fails: a failure leaves one warning.
QCoro::Task<> removeTunnelLeftovers(ProcessRunner& processes, QString binDir, bool includeActive);

// Its full path, given the executable's directory.
QString netcleanPath(const QString& binDir);
