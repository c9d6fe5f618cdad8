// Renders the home screen in each of its states to <folder>/<state>.png. Meant for Xvfb
// (scripts/screens), where the scene graph draws with OpenGL and the effects show.
#include "screen_states.h"
#include "startup/window_placement.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <cstdio>

namespace {
void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: tarn_screens <folder> [state-name-part...]\n");
        return 2;
    }
    const QDir folder(args.first());
    QDir().mkpath(folder.path());
    const QStringList only = args.mid(1);

    ScreenStates screens;
    if (!screens.ui().load()) {
        std::fprintf(stderr, "tarn_screens: the QML did not load\n");
        return 1;
    }
    QQuickWindow* window = screens.ui().window();
    window->resize(kWindowFrame.size()); // the size the program opens it at
    screens.ui().controller().initState();
    window->show();
    pump(600);

    int written = 0;
    for (const auto& state : screens.states()) {
        const bool wanted = only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString& part) {
            return state.name.contains(part);
        });
        if (!wanted)
            continue;
        state.enter();
        pump(900); // sheets rise, toasts fade in, the pulse moves
        const QString path = folder.filePath(state.name + QStringLiteral(".png"));
        if (!window->grabWindow().save(path)) {
            std::fprintf(stderr, "tarn_screens: could not write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
        state.leave();
        pump(400);
    }
    return written > 0 ? 0 : 1;
}
