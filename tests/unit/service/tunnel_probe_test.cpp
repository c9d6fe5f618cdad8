/*
 * Checks how the probe restores its port from the preferences. A value outside 1 to 65535 leaves
 * the port at 0, as if nothing were stored. Once a port has been restored it is kept, and the
 * store is not read again.
 */
#include "memory_preferences.h"
#include "service/tunnel_probe.h"
#include "task_probe.h"

#include <gtest/gtest.h>

namespace {

int restoredFrom(MemoryPreferences& preferences)
{
    TunnelProbe probe(preferences);
    TaskProbe<> restore(probe.restorePort());
    EXPECT_TRUE(restore.done() && !restore.failed());
    return probe.port();
}

} // namespace

TEST(TunnelProbe, KeepsOnlyAStoredPortInRange)
{
    const std::pair<QVariant, int> cases[] = {
        { QVariant(), 0 },
        { 0, 0 },
        { -1, 0 },
        { 65536, 0 },
        { qint64(1) << 40, 0 },
        { 1, 1 },
        { 65535, 65535 },
    };
    for (const auto& [stored, port] : cases) {
        MemoryPreferences preferences;
        // The invalid QVariant stands for a missing key, so nothing is inserted for it.
        if (stored.isValid())
            preferences.values.insert("tunnel_probe_port", stored);
        EXPECT_EQ(restoredFrom(preferences), port) << stored.toString().toStdString();
    }
}

TEST(TunnelProbe, ReadsTheStoreOnlyUntilAPortIsRemembered)
{
    MemoryPreferences preferences;
    TunnelProbe probe(preferences);

    // A failing read is swallowed and leaves the port at 0, so the next call asks the store again.
    preferences.failReads = true;
    TaskProbe<> failing(probe.restorePort());
    EXPECT_FALSE(failing.failed());
    EXPECT_EQ(probe.port(), 0);

    preferences.failReads = false;
    preferences.values.insert("tunnel_probe_port", 8443);
    TaskProbe<> first(probe.restorePort());
    EXPECT_EQ(probe.port(), 8443);

    const int readsSoFar = preferences.reads;
    preferences.values.insert("tunnel_probe_port", 9000);
    TaskProbe<> second(probe.restorePort());
    EXPECT_EQ(preferences.reads, readsSoFar);
    EXPECT_EQ(probe.port(), 8443);
}
