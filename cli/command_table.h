#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct AppContext;

// What a command gets: its arguments (after the command name) and the shared context.
struct CommandCall {
    QStringList arguments;
    AppContext& context;
};

struct Command {
    QString name;
    QString usage; // one line for --help, e.g. "normalize TEXT"
    QString summary;
    std::function<int(CommandCall&)> run; // returns the exit code
};

// Exit code for a bad command line.
inline constexpr int kUsageExit = 2;

// Commands register themselves from their own files at start-up.
class CommandTable {
public:
    static CommandTable& instance();
    void add(Command command);
    const Command* find(const QString& name) const;
    const std::vector<Command>& commands() const { return m_commands; }

private:
    std::vector<Command> m_commands;
};

struct CommandRegistration {
    explicit CommandRegistration(Command command) { CommandTable::instance().add(std::move(command)); }
};

// Prints a line to standard output or standard error, UTF-8, with a line feed. Every write
// is checked: see finishOutput.
void printOut(const QString& line);
void printErr(const QString& line);
// Writes bytes to standard output as they are, checked like printOut.
void writeOut(QByteArrayView bytes);
// A short usage message on standard error; returns kUsageExit.
int usageError(const QString& message);

// A write to standard output or standard error that fails or falls short (a full disk, a
// closed pipe, a terminal gone) means the command must not report success.
// Called once, at the first failed write, on the thread that wrote; later writes to that
// stream are not tried. tarnctl connect stops on it as on Ctrl+C.
void onOutputFailure(std::function<void()> handler);
// The exit code of a command whose own result was `exitCode`: after a failed write it is 1,
// and standard error says why (if it still can).
int finishOutput(int exitCode);

// Outside text (server names, the subscription's title and announcement, the core's words) as
// a terminal may show it: control characters, and the marks that reorder a line, appear as
// escapes ("\x1b", "\u202e"), so no name can move the cursor, retitle the window or forge a
// line.
QString terminalSafe(const QString& text);
