/*
 * Runs one program as a child process inside a temporary home and reads back what it printed and
 * which fake tools it called. The constructor fixes the whole environment, so it has to be
 * complete before start(). output() is the one place that drains the pipe, and both waits go
 * through it, so text read by one is still there for the next. toolCalls() does not touch the
 * pipe: it parses the log the fake tools append to.
 */
#include "app_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>

AppProcess::AppProcess(const TestHome& home, const QString& name, QString program)
    : m_program(std::move(program))
    , m_toolLog(home.toolLog(name))
{
    auto env = QProcessEnvironment::systemEnvironment();
    const QString root = home.dir.path();
    env.insert("HOME", root);
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("XDG_RUNTIME_DIR", root);
    // The fakes come first so that they win the lookup; the old PATH stays behind them for
    // everything that has no fake.
    env.insert("PATH", QStringLiteral(FAKE_TOOLS_DIR) + ":" + env.value("PATH"));
    env.insert("TARN_FAKE_TOOL_LOG", m_toolLog);
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "tarn.desktop.info=true");
    // A whole window ending under LeakSanitizer reports what Qt Quick's image cache keeps to
    // the end, with stacks too short for the suppressions to match; the program's own code is
    // leak-checked by the unit tests, and here the exit code is what counts.
    const QString sanitizer = env.value("ASAN_OPTIONS");
    // Appended last because a later option overrides an earlier one: "detect_leaks=1" becomes
    // "detect_leaks=1:detect_leaks=0".
    env.insert("ASAN_OPTIONS", sanitizer.isEmpty() ? "detect_leaks=0" : sanitizer + ":detect_leaks=0");
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

AppProcess::~AppProcess()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void AppProcess::start(const QStringList& arguments)
{
    m_process.start(m_program, arguments);
    m_process.waitForStarted(5000);
}

QString AppProcess::output()
{
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

bool AppProcess::waitForOutput(const QString& text, int limitMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!output().contains(text)) {
        // The final look at the output catches text that arrived between the loop's check and the
        // process's end.
        if (spent.elapsed() > limitMs || !running())
            return output().contains(text);
        m_process.waitForReadyRead(50);
    }
    return true;
}

std::optional<int> AppProcess::waitForExit(int limitMs)
{
    // A process that has already ended skips the wait, so waitForExit(0) then gives its code at
    // once.
    if (running() && !m_process.waitForFinished(limitMs))
        return std::nullopt;
    output();
    return m_process.exitCode();
}

std::vector<QStringList> AppProcess::toolCalls() const
{
    std::vector<QStringList> calls;
    QFile log(m_toolLog);
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // Each record ends in a newline, so the split leaves an empty last piece.
        if (line.isEmpty())
            continue;
        QStringList call;
        for (const auto& item : QJsonDocument::fromJson(line).array())
            call << item.toString();
        calls.push_back(call);
    }
    return calls;
}
