#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A home of its own for the program under test: data, preferences and the fake tools' log.
struct TestHome {
    QTemporaryDir dir;
    QString toolLog(const QString& name) const { return dir.filePath(name + ".tools.jsonl"); }
};

// One real tarn_vpn (or tarnctl) process on the offscreen platform, with the fake Windows
// tools first on PATH and the desktop log switched on. Killed when it goes out of scope.
class AppProcess {
public:
    AppProcess(const TestHome& home, const QString& name, QString program = QStringLiteral(TARN_VPN_PATH));
    ~AppProcess();

    void start(const QStringList& arguments = {});
    // Waits until the output holds the text; false after the limit.
    bool waitForOutput(const QString& text, int limitMs = 30000);
    // Waits for the end; the exit code, or nothing after the limit.
    std::optional<int> waitForExit(int limitMs = 30000);
    QString output();
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // The fake tools' calls made by this process, each as [tool, arguments...].
    std::vector<QStringList> toolCalls() const;

private:
    QProcess m_process;
    QString m_program;
    QString m_toolLog;
    QString m_output;
};
