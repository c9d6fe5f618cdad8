// The session-end hold on its own, with a restore the test finishes by hand.
#include "startup/session_end.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SessionEndTest : public ::testing::Test {
protected:
    QCoro::Task<bool> restore()
    {
        ++restores;
        co_await OneShot::wait(restored);
        co_return true;
    }

    int restores = 0;
    std::shared_ptr<OneShot> restored = OneShot::create();
    QStringList log;
    SessionEnd sessionEnd { SessionEnd::Parts {
        .restoreNetwork = [this] { return restore(); },
        .holdShutdown = [this](const QString&) { log << "hold"; },
        .releaseShutdown = [this] { log << "release"; },
        .waitInPlace =
            [this](std::shared_ptr<OneShot> done, std::chrono::milliseconds limit) {
                log << QStringLiteral("wait %1 ms").arg(limit.count());
                restored->set(); // the restore lands while the handler runs the loop
                log << (done->isSet() ? "restored" : "not restored");
            },
        .limit = 25s,
    } };
};

} // namespace

TEST_F(SessionEndTest, OnlyAnAnnouncedEndRestoresAndWaits)
{
    // The program's own ways out reach aboutToQuit too: nothing to restore, nothing to wait for.
    sessionEnd.happening();
    EXPECT_EQ(restores, 0);
    EXPECT_EQ(log, QStringList {});

    sessionEnd.coming();
    sessionEnd.coming(); // Qt's commit-data request after the message itself
    EXPECT_EQ(restores, 1);
    sessionEnd.happening();
    EXPECT_EQ(log, (QStringList { "hold", "wait 25000 ms", "restored", "release" }));
}

TEST_F(SessionEndTest, AnEndCalledOffReleasesTheHoldAndTheVpnStaysOff)
{
    sessionEnd.coming();
    sessionEnd.calledOff();
    EXPECT_EQ(log, (QStringList { "hold", "release" }));
    EXPECT_EQ(restores, 1) << "the restore that began goes on";
    restored->set();
    // The user may have switched the VPN on again since: a later end restores afresh.
    sessionEnd.coming();
    EXPECT_EQ(restores, 2);
    EXPECT_EQ(log, (QStringList { "hold", "release", "hold" }));
}
