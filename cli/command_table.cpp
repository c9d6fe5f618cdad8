#include "command_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

struct OutputState {
    bool outFailed = false;
    bool errFailed = false;
    QString reason; // of the first failure
    std::function<void()> onFailure;
};

OutputState& outputState()
{
    static OutputState state;
    return state;
}

// The window's texts keep words together with no-break spaces; a console has no lines to keep
// them on, and scripts split what it prints at ordinary spaces.
QString plainSpaces(QString line)
{
    return line.replace(QChar(0x00A0), QLatin1Char(' '));
}

void writeTo(std::FILE* stream, QByteArrayView bytes)
{
    OutputState& state = outputState();
    bool& failed = stream == stdout ? state.outFailed : state.errFailed;
    // A stream that failed once is not tried again; the other one still is.
    if (failed)
        return;
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    const bool flushed = std::fflush(stream) == 0;
    if (written && flushed)
        return;
    failed = true;
    if (state.reason.isEmpty())
        state.reason
            = QStringLiteral("cannot write to standard %1: %2")
                  .arg(stream == stdout ? QStringLiteral("output") : QStringLiteral("error"),
                      errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write"));
    if (auto handler = std::exchange(state.onFailure, nullptr))
        handler();
}

bool outputFailed()
{
    return outputState().outFailed || outputState().errFailed;
}

} // namespace

void printOut(const QString& line)
{
    writeTo(stdout, QByteArray(plainSpaces(line).toUtf8() + '\n'));
}

void printErr(const QString& line)
{
    // What goes wrong often quotes outside text: a name, an address, the core's words.
    writeTo(stderr, QByteArray(terminalSafe(plainSpaces(line)).toUtf8() + '\n'));
}

void writeOut(QByteArrayView bytes)
{
    writeTo(stdout, bytes);
}

void onOutputFailure(std::function<void()> handler)
{
    outputState().onFailure = std::move(handler);
}

int finishOutput(int exitCode)
{
    const OutputState& state = outputState();
    if (!outputFailed())
        return exitCode;
    // Standard error may still be there when standard output is not (a full disk, a pipe).
    const QByteArray message = QStringLiteral("tarnctl: %1\n").arg(state.reason).toUtf8();
    std::fwrite(message.constData(), 1, size_t(message.size()), stderr);
    std::fflush(stderr);
    return exitCode == 0 ? 1 : exitCode;
}

QString terminalSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const bool control = unit < 0x20 || (unit >= 0x7f && unit < 0xa0);
        // Embeddings, overrides and isolates: they reorder what follows on the line.
        const bool reorders = (unit >= 0x202a && unit <= 0x202e) || (unit >= 0x2066 && unit <= 0x2069);
        if (control)
            safe += QStringLiteral("\\x%1").arg(unit, 2, 16, QLatin1Char('0'));
        else if (reorders)
            safe += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

int usageError(const QString& message)
{
    printErr(QStringLiteral("tarnctl: ") + message);
    printErr(QStringLiteral("Try 'tarnctl --help'."));
    return kUsageExit;
}
