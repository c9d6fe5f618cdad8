#include "startup/tarn_main.h"

#include "core/app_paths.h"
#include "core/spawn.h"
#include "startup/app_context.h"
#include "startup/desktop_app.h"

#include <QApplication>

#include <cstdio>
#include <exception>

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

void reportStartFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TARN VPN could not start: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "TARN VPN could not start\n");
    }
    QCoreApplication::exit(1);
}

} // namespace

int tarnMain(int argc, char** argv, const std::function<void()>& afterAppCreated)
{
    pinSceneGraphBackend();
    QApplication app(argc, argv);
    setApplicationIdentity();
    // Closing the window only hides it; the program ends through the tray's quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (afterAppCreated)
        afterAppCreated();

    // What Qt left of the command line (it takes its own options out), as UTF-8: the host
    // converts the Windows command line so.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);

    DesktopApp desktop(AppContext::createDefault());
    // Started from inside the event loop, so that an early exit code is not lost.
    QMetaObject::invokeMethod(
        &app, [&] { spawn(desktop.start(arguments), reportStartFailure); }, Qt::QueuedConnection);
    return QApplication::exec();
}
