#include "desktop_vpn_fixture.h"

#include <functional>

// A connect superseded while it is busy elsewhere reaches its pause between start attempts
// with a generation that has already moved on: it ends there at once, not 2 s later, so
// nothing of it lingers behind the newer request.
TEST_F(DesktopVpnTest, ASupersededConnectEndsAtItsNextPauseAtOnce)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(DesktopVpn&, const QStringList&)> supersede;
    };
    const Case cases[] = {
        { "the user's off", [](DesktopVpn& vpn, const QStringList&) { return vpn.disconnect(); } },
        { "a newer connect", [](DesktopVpn& vpn, const QStringList& l) { return vpn.connect(l); } },
    };
    for (const Case& c : cases) {
        vpn = makeVpn();
        // The first core dies at once; the forced adapter removal after it takes a second.
        runner.onStart = [this](FakeChildProcess& core) {
            if (runner.children.size() == 1)
                core.exit(1);
        };
        powershell.takes = 1s;
        TaskProbe<> first(vpn->connect(links));
        clock.advance(400ms); // the stop before the start, then its settling
        ASSERT_EQ(runner.children.size(), 1u) << c.name;
        ASSERT_EQ(runner.calls.back().program, QStringLiteral("powershell")) << c.name;
        clock.advance(500ms);
        TaskProbe<> newer(c.supersede(*vpn, links));
        clock.advance(499ms);
        EXPECT_FALSE(first.done()) << c.name << ": ended before its removal returned";
        clock.advance(1ms);
        EXPECT_TRUE(first.done()) << c.name << ": held on through its pause";
        clock.advance(10s);
        EXPECT_TRUE(newer.done()) << c.name;
        runner.children.clear();
        runner.calls.clear();
    }
}
