/*
 * Pins down the text of local time stamps and of the debug log's lines, the log's silence when it
 * cannot write, and its size limit. Zone and clock are fixed, so the expected text can be spelled
 * out in full. Tests that read the log set its directory first, as it has no file without one.
 */
#include "core/debug_log.h"
#include "core/local_time.h"
#include "core/log_file.h"
#include "manual_clock.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace std::chrono_literals;

namespace {

// Fixes the local zone for one test. TZ belongs to the whole process, so the saved value is put
// back, and tzset makes the C library re-read the variable after either change.
class UtcZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", saved);
        tzset();
    }
    QByteArray saved;
};

const Instant kBase = Instant(std::chrono::seconds(1'700'000'000)); // 2023-11-14T22:13:20Z

} // namespace

using LocalIsoTime = UtcZone;

TEST_F(LocalIsoTime, MillisecondsAlwaysMicrosecondsOnlyWhenNotZero)
{
    // 123000us is a whole 123 ms and prints three digits; 1us prints six, with the zero
    // milliseconds kept.
    const std::pair<std::chrono::microseconds, const char*> cases[] = {
        { 0us, "2023-11-14T22:13:20.000" },
        { 123000us, "2023-11-14T22:13:20.123" },
        { 123456us, "2023-11-14T22:13:20.123456" },
        { 1us, "2023-11-14T22:13:20.000001" },
        { 999999us, "2023-11-14T22:13:20.999999" },
    };
    for (const auto& [offset, expected] : cases)
        EXPECT_EQ(localIsoTime(kBase + offset), QLatin1String(expected)) << offset.count();
}

using DebugLogTest = UtcZone;

TEST_F(DebugLogTest, AppendsStampTwoSpacesMessageLineFeedInUtf8)
{
    QTemporaryDir dir;
    ManualClock clock(kBase + 5000us);
    DebugLog log(clock);
    log.setDirectory(dir.path());
    log.write(QStringLiteral("core=REVIVE попытка 1"));
    clock.advance(1ms);
    log.write(QStringLiteral("heal=START fail=4"));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("speed_debug.txt"))),
        QStringLiteral("2023-11-14T22:13:20.005  core=REVIVE попытка 1\n"
                       "2023-11-14T22:13:20.006  heal=START fail=4\n")
            .toUtf8());
}

TEST_F(DebugLogTest, WritesNothingWithoutADirectoryAndNeverFails)
{
    ManualClock clock;
    DebugLog log(clock);
    log.write(QStringLiteral("lost"));
    log.setDirectory(QStringLiteral("/nonexistent/tarn"));
    log.write(QStringLiteral("lost too")); // must not throw
    SUCCEED();
}

TEST_F(DebugLogTest, CutsBackOnlyPastTwoMebibytes)
{
    QTemporaryDir dir;
    ManualClock clock(kBase);
    DebugLog log(clock);
    log.setDirectory(dir.path());
    const QString path = log.path();
    const QByteArray line = "2023-11-14T22:13:20.000  x\n";

    // Size is checked before the append and only a larger file is cut, so a file exactly at the
    // limit ends up over it by one line.
    QByteArray atLimit(log_file::kLimitBytes, 'a');
    writeFile(path, atLimit);
    log.write(QStringLiteral("x"));
    EXPECT_EQ(readFile(path), atLimit + line);

    // kLimitBytes + 1 bytes in all: the cut keeps the last kKeptBytes, the b's, drops the a's, and
    // then the line is appended.
    QByteArray overLimit = QByteArray(log_file::kLimitBytes - log_file::kKeptBytes + 1, 'a')
        + QByteArray(log_file::kKeptBytes, 'b');
    writeFile(path, overLimit);
    log.write(QStringLiteral("x"));
    EXPECT_EQ(readFile(path), QByteArray(log_file::kKeptBytes, 'b') + line);
}
