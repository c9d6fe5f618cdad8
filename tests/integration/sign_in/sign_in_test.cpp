#include "startup/start_at_sign_in.h"

#include "core/clock.h"
#include "core/process_runner.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The fake schtasks first on PATH, its log and its task list in a fresh folder.
class SignInTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray(FAKE_TOOLS_DIR) + ':' + m_path);
        qputenv("TARN_FAKE_TOOL_LOG", log().toUtf8());
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        qunsetenv("TARN_FAKE_TOOL_LOG");
        qunsetenv("TARN_FAKE_SCHTASKS_REFUSE");
    }

    QString log() const { return QDir(folder.path()).filePath(QStringLiteral("tools.log")); }

    // Each run's argument list as the tool received it.
    std::vector<std::vector<std::string>> runs() const
    {
        std::vector<std::vector<std::string>> lines;
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        while (!file.atEnd())
            lines.push_back(
                nlohmann::json::parse(file.readLine().toStdString()).get<std::vector<std::string>>());
        return lines;
    }

    QTemporaryDir folder;
    SystemClock clock;
    std::unique_ptr<ProcessRunner> runner = makeSystemProcessRunner(clock);
    // A path with spaces and a user with a domain, as on a real machine.
    ScheduledTaskSignInStart start { *runner, QStringLiteral(R"(C:\Program Files\TARN VPN\tarn_vpn.exe)"),
        QStringLiteral("TARN VPN (anna)"), QStringLiteral(R"(OFFICE\anna)") };

private:
    QByteArray m_path;
};

TEST_F(SignInTask, OnCreatesTheTaskOffDeletesItAndTheQueryTellsWhichItIs)
{
    EXPECT_FALSE(QCoro::waitFor(start.registered()));
    EXPECT_TRUE(QCoro::waitFor(start.setRegistered(true)));
    EXPECT_TRUE(QCoro::waitFor(start.registered()));
    EXPECT_TRUE(QCoro::waitFor(start.setRegistered(false)));
    EXPECT_FALSE(QCoro::waitFor(start.registered()));
    // Off when it is already off: the delete fails, the query finds nothing, done.
    EXPECT_TRUE(QCoro::waitFor(start.setRegistered(false)));

    const std::vector<std::string> create { "schtasks", "/Create", "/TN", "TARN VPN (anna)", "/TR",
        R"("C:\Program Files\TARN VPN\tarn_vpn.exe" --autostart)", "/SC", "ONLOGON", "/RU", R"(OFFICE\anna)",
        "/IT", "/RL", "HIGHEST", "/F" };
    const std::vector<std::string> query { "schtasks", "/Query", "/TN", "TARN VPN (anna)" };
    const std::vector<std::string> remove { "schtasks", "/Delete", "/TN", "TARN VPN (anna)", "/F" };
    EXPECT_EQ(runs(),
        (std::vector<std::vector<std::string>> { query, create, query, remove, query, remove, query }));
}

TEST_F(SignInTask, ARefusingSchtasksLeavesTheSwitchWhereItWas)
{
    qputenv("TARN_FAKE_SCHTASKS_REFUSE", "1");
    EXPECT_FALSE(QCoro::waitFor(start.setRegistered(true)));
    EXPECT_FALSE(QCoro::waitFor(start.registered()));
}

} // namespace
