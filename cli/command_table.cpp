/*
 * Keeps the registered commands in one process-wide list, searched by exact name, and writes whole
 * lines to the standard streams.
 */
#include "command_table.h"

#include <cstdio>

CommandTable& CommandTable::instance()
{
    // Built on the first call, so registration objects in other files can add to it during static
    // initialisation, whatever order those files are initialised in.
    static CommandTable table;
    return table;
}

void CommandTable::add(Command command)
{
    m_commands.push_back(std::move(command));
}

const Command* CommandTable::find(const QString& name) const
{
    for (const auto& command : m_commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

namespace {
void printTo(std::FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void printOut(const QString& line)
{
    printTo(stdout, line);
}

void printErr(const QString& line)
{
    printTo(stderr, line);
}

int usageError(const QString& message)
{
    printErr(QStringLiteral("tarnctl: ") + message);
    printErr(QStringLiteral("Try 'tarnctl --help'."));
    return kUsageExit;
}
