#include "startup/tarn_main.h"

#ifdef _WIN32
#include "win32/host_guard.h"
#include "win32/host_process.h"
#include "win32/title_bar_filter.h"
#include "win32/window_glue.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int, char** argv)
{
    win32host::attachConsole();
    if (win32host::runSingleInstanceGuard(GetCommandLineW()) == win32host::GuardOutcome::RaisedRunningCopy)
        return 0;
    // Before anything is handed to a running copy, so that it may come to the front.
    win32host::letRunningCopyComeForward();
    win32host::ComApartment com;

    // The application gets its arguments as UTF-8, converted from the UTF-16 command line.
    std::vector<std::string> arguments = win32host::commandLineArgumentsUtf8();
    std::vector<char*> utf8Argv { argv[0] };
    for (auto& argument : arguments)
        utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);
    win32host::TitleBarFilter titleBar;
    win32host::ShownOnScreenFilter shownOnScreen;
    HostHooks hooks;
    hooks.afterAppCreated = [&titleBar, &shownOnScreen] {
        QCoreApplication::instance()->installNativeEventFilter(&titleBar);
        QCoreApplication::instance()->installNativeEventFilter(&shownOnScreen);
        QApplication::setWindowIcon(win32host::programIcon());
    };
    hooks.placeWindow = &win32host::placeMainWindow;
    return tarnMain(int(utf8Argv.size() - 1), utf8Argv.data(), hooks);
}
#else
int main(int argc, char** argv)
{
    return tarnMain(argc, argv);
}
#endif
