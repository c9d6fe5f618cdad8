#include "command_table.h"

#include <cstdio>

CommandTable& CommandTable::instance()
{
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

// The window's texts keep words together with no-break spaces; a console has no lines to keep
// them on, and scripts split what it prints at ordinary spaces.
QString plainSpaces(QString line)
{
    return line.replace(QChar(0x00A0), QLatin1Char(' '));
}
} // namespace

void printOut(const QString& line)
{
    printTo(stdout, plainSpaces(line));
}

void printErr(const QString& line)
{
    printTo(stderr, plainSpaces(line));
}

int usageError(const QString& message)
{
    printErr(QStringLiteral("tarnctl: ") + message);
    printErr(QStringLiteral("Try 'tarnctl --help'."));
    return kUsageExit;
}
