/*
 * Puts the network back in a process without a window: it first makes sure that the instance port
 * is free, then builds the application context and runs the cleanup from the event loop, whose
 * exit code is 0 on success and 1 on failure.
 */
#include "startup/network_restore_run.h"

#include "core/app_paths.h"
#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/spawn.h"
#include "startup/app_context.h"
#include "startup/instance_constants.h"

#include <QCoreApplication>
#include <QTcpServer>

namespace {

QCoro::Task<> cleanUpAndExit(DesktopVpn& vpn)
{
    co_await vpn.cleanupStale();
    QCoreApplication::exit(0);
}

} // namespace

bool isRestoreNetworkRun(const QStringList& arguments)
{
    return arguments.contains(QLatin1String(kRestoreNetworkOption));
}

int runNetworkRestore(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // The temporary server only probes the port and frees it when the condition has been
    // evaluated. Any failure to listen counts as a running instance and ends with 0.
    if (!QTcpServer().listen(QHostAddress::LocalHost, instance::kPort)) {
        qCInfo(lcStartup) << "the network restore is left to the running instance";
        return 0;
    }
    const auto context = AppContext::createDefault();
    // Started from inside the event loop, so that its exit is not lost.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&context] {
            spawn(cleanUpAndExit(*context->desktopVpn), [](std::exception_ptr failure) {
                qCWarning(lcStartup).noquote() << "the network restore failed:" << failureText(failure);
                QCoreApplication::exit(1);
            });
        },
        Qt::QueuedConnection);
    return QCoreApplication::exec();
}
