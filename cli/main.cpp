/*
 * Runs one command per process: the first argument picks an entry of the command table, and that
 * entry's function gets the remaining arguments and a shared context. The table is filled by
 * static registration objects before main starts. Help, the version and an unknown command are
 * answered without creating the context. Whatever the outcome, the exit code passes through
 * finishOutput last.
 */
#include "command_table.h"

#include "core/app_paths.h"
#include "startup/app_context.h"

#include <QCoreApplication>

#include <csignal>

namespace {

void printHelp()
{
    printOut(QStringLiteral("Usage: tarnctl COMMAND [ARGUMENTS]"));
    printOut(QStringLiteral("The command-line companion of TARN VPN. It uses the same preferences store "
                            "and application-support directory as the app."));
    printOut(QString());
    printOut(QStringLiteral("Commands:"));
    for (const auto& command : CommandTable::instance().commands())
        printOut(QStringLiteral("  %1\n      %2").arg(command.usage, command.summary));
    printOut(QString());
    printOut(QStringLiteral("  --help       this text"));
    printOut(QStringLiteral("  --version    the program's version"));
    printOut(QString());
    printOut(QStringLiteral("Exit codes: 0 success, 1 the command failed, 2 a bad command line."));
}

int runCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("missing command"));
    const QString& name = arguments.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printHelp();
        return 0;
    }
    if (name == QLatin1String("--version")) {
        printOut(QStringLiteral("tarnctl " TARN_VERSION));
        return 0;
    }
    const Command* command = CommandTable::instance().find(name);
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'").arg(name));

    // Owned here because the call holds only a reference: the context must outlive run and is
    // destroyed on return.
    auto context = AppContext::createDefault();
    CommandCall call { arguments.mid(1), *context };
    return command->run(call);
}

} // namespace

int main(int argc, char** argv)
{
#ifndef _WIN32
    // A reader that goes away (tarnctl servers | head -1) makes the next write fail instead of
    // killing the process: tarnctl connect then still switches the network back.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // Drops the program name, then checks the output after the command has ended: a failed write
    // turns 0 into 1, while 2 stays 2.
    return finishOutput(runCommandLine(app.arguments().mid(1)));
}
