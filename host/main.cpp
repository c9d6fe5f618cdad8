#include "startup/tarn_main.h"

#ifdef _WIN32
#include "win32/host_guard.h"
#include "win32/host_process.h"
#include "win32/title_bar_filter.h"

#include <QCoreApplication>

#include <string>
#include <vector>

int main(int, char** argv)
{
    win32host::attachConsole();
    if (win32host::runSingleInstanceGuard(GetCommandLineW()) == win32host::GuardOutcome::RaisedRunningCopy)
        return 0;
    win32host::ComApartment com;

    // The application gets its arguments as UTF-8, converted from the UTF-16 command line.
    std::vector<std::string> arguments = win32host::commandLineArgumentsUtf8();
    std::vector<char*> utf8Argv { argv[0] };
    for (auto& argument : arguments)
        utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);
    win32host::TitleBarFilter titleBar;
    return tarnMain(int(utf8Argv.size() - 1), utf8Argv.data(),
        [&titleBar] { QCoreApplication::instance()->installNativeEventFilter(&titleBar); });
}
#else
int main(int argc, char** argv)
{
    return tarnMain(argc, argv);
}
#endif
