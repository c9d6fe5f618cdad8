#include "engine/core_error_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Output {
    const char* name;
    std::vector<QByteArray> chunks; // as the pipe delivers them
    QString line;
};

} // namespace

TEST(CoreErrorLine, PicksTheLineThatSaysWhyTheCoreStopped)
{
    const std::vector<Output> outputs {
        { "the real core's colours and level tag",
            { "\x1b[31mFATAL\x1b[0m[0000] decode config at c.json: unknown outbound type: bogus\n" },
            QStringLiteral("decode config at c.json: unknown outbound type: bogus") },
        { "a passing error before the fatal one",
            { "\x1b[31mERROR\x1b[0m[0000] network: missing default interface\n"
              "\x1b[31mFATAL\x1b[0m[0000] start service: listen tcp 127.0.0.1:12434: bind: address already "
              "in use\n" },
            QStringLiteral("start service: listen tcp 127.0.0.1:12434: bind: address already in use") },
        { "only an error", { "INFO[0000] started\nERROR[0001] dns: timeout\n" },
            QStringLiteral("dns: timeout") },
        { "a line split across chunks", { "INFO[0000] x\nFAT", "AL[0000] missing ", "inbounds\n" },
            QStringLiteral("missing inbounds") },
        { "the last words without a line feed", { "FATAL[0000] cut short" }, QStringLiteral("cut short") },
        { "a time stamp before the level", { "+0000 2027-01-02 01:00:00 FATAL[0000] bad\n" },
            QStringLiteral("bad") },
        { "nothing at an error level", { "INFO[0000] started\nWARN[0000] odd\n" }, QString() },
        { "no output", {}, QString() },
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        CoreErrorLine errorLine;
        for (const QByteArray& chunk : output.chunks)
            errorLine.feed(chunk);
        EXPECT_EQ(errorLine.line().toStdString(), output.line.toStdString());
    }
}

TEST(CoreErrorLine, AnEndlessLineIsCutToASentence)
{
    CoreErrorLine errorLine;
    errorLine.feed("FATAL[0000] " + QByteArray(100000, 'x') + '\n');
    EXPECT_EQ(errorLine.line(), QString(300, u'x'));
}
