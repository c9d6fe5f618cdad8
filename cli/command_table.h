#pragma once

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

// Prints a line to standard output or standard error, UTF-8, with a line feed.
void printOut(const QString& line);
void printErr(const QString& line);
// A short usage message on standard error; returns kUsageExit.
int usageError(const QString& message);
