#include "startup/tarn_main.h"

#include "core/app_paths.h"
#include "core/log_categories.h"
#include "core/spawn.h"
#include "model/link_delivery.h"
#include "startup/app_context.h"
#include "startup/desktop_app.h"
#include "startup/handoff_client.h"
#include "startup/instance_constants.h"
#include "startup/network_restore_run.h"

#include <QApplication>
#include <QTimer>
#ifdef _WIN32
#include <QTcpServer>
#endif

#include <cstdio>
#include <exception>
#include <utility>

namespace {

// The scene graph renders with the long-standing back-end of each platform rather than
// whatever Qt would pick first. Set before the application object exists; a value from the
// environment wins, so a test or a support session can choose another.
void pinSceneGraphBackend()
{
    if (qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
#ifdef _WIN32
    qputenv("QSG_RHI_BACKEND", "d3d11");
#else
    qputenv("QSG_RHI_BACKEND", "opengl");
#endif
}

// Qt sizes the scene graph's shared texture atlas by the window (512 × 1024 pixels here)
// and allocates it whole; the screen's few small icons fill a fraction of 256 × 256, and a
// larger image simply gets a texture of its own. As above, the environment wins.
void sizeTextureAtlas()
{
    for (const char* side : { "QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT" })
        if (!qEnvironmentVariableIsSet(side))
            qputenv(side, "256");
}

// The command line as UTF-8 text, without the program: the host converts the Windows
// command line so.
QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    return arguments;
}

// A second start only hands its link (or its wish to see the window) to the running instance
// and goes, and that hand-off is what the user waits for: it is tried before this process
// connects to the window system or builds anything of its own. True when the running instance
// took the message; otherwise the start goes on, and its own one-instance check decides as
// before.
bool handedOffBeforeStart(int argc, char** argv)
{
    int coreArgc = argc;
    const QCoreApplication core(coreArgc, argv);
#ifdef _WIN32
    // A free port means there is no instance to hand to, and Windows retries a connect to it
    // for a second. Linux refuses at once, and binding the port even for a moment would make
    // a start at the same moment find it held and take this probe for the instance.
    if (QTcpServer().listen(QHostAddress::LocalHost, instance::kPort))
        return false;
#endif
    const QString link = LinkDelivery::pickStartLink(argumentsOf(argc, argv));
    // A listener that is not ours is told apart again, and reported, by the start's own check.
    const bool delivered = handOffAndWait(instance::kPort, link.isEmpty() ? instance::kShowMessage : link)
        == Handoff::Delivered;
    if (delivered)
        qCInfo(lcDesktop) << "hand-off: delivered before start";
    return delivered;
}

void reportStartFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TARN VPN could not start: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "TARN VPN could not start\n");
    }
    QCoreApplication::exit(1);
}

} // namespace

int tarnMain(int argc, char** argv, const HostHooks& hooks)
{
    if (isRestoreNetworkRun(argumentsOf(argc, argv)))
        return runNetworkRestore(argc, argv);
    if (handedOffBeforeStart(argc, argv))
        return 0;
    pinSceneGraphBackend();
    sizeTextureAtlas();
    QApplication app(argc, argv);
    setApplicationIdentity();
    // Wayland shells match the window to its desktop entry (the dock's icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarn-vpn"));
    // Closing the window only hides it; the program ends through the tray's quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (hooks.afterAppCreated)
        hooks.afterAppCreated();

    // What Qt left of the command line: it takes its own options out.
    const QStringList arguments = argumentsOf(argc, argv);

    DesktopApp desktop(AppContext::createDefault(), hooks.placeWindow);
    // Started from inside the event loop, so that an early exit code is not lost.
    QTimer starter;
    starter.setSingleShot(true);
    QObject::connect(
        &starter, &QTimer::timeout, &app, [&] { spawn(desktop.start(arguments), reportStartFailure); });
    starter.start(0);
    return QApplication::exec();
}
