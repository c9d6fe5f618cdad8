#pragma once

#include "engine/desktop_vpn.h"
#include "fake_platform.h"
#include "fixed_core_config.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "task_probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The engine over the interface-level fakes of its platform pieces, on the manual clock.
class FakePlatformEngine : public ::testing::Test {
public:
    FakePlatformEngine()
    {
        vpn = std::make_unique<DesktopVpn>(DesktopVpnDeps {
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .config = fixedCoreConfig(),
            .linksToConnect = [this] { return links; },
            .appSupportDir = [this] { return dataDir.path(); },
            .platform = platform.take(),
        });
    }
    // Runs an engine operation on the manual clock until it ends.
    void runToEnd(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        TaskProbe<> probe(std::move(task));
        clock.advance(limit);
        ASSERT_TRUE(probe.done());
        ASSERT_FALSE(probe.failed());
    }
    // The journal's events of these kinds, in the order the engine caused them.
    QStringList journalOf(const QStringList& kinds) const
    {
        QStringList picked;
        for (const QString& event : journal.events)
            if (kinds.contains(event))
                picked << event;
        return picked;
    }

    ManualClock clock;
    PlatformJournal journal;
    FakePlatform platform { clock, journal };
    QTemporaryDir dataDir;
    MemoryPreferences preferences;
    ConnectionValues values;
    QStringList links { QStringLiteral("vless://one") }; // what the subscription store offers
    std::unique_ptr<DesktopVpn> vpn;
};
