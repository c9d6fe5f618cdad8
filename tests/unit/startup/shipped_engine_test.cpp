/*
 * Assembles the shipped engine once for each combination of two settings and checks the
 * configuration file that the launched child is given. The settings are saved before the engine is
 * built, then connect runs against a manual clock and a fake process runner. The file's path comes
 * from the child's command line, and its parsed JSON is compared with the toggles. Clock, runner,
 * preferences, values and folders are made anew for each combination, so no state passes from one
 * to the next.
 */
#include "fake_process_runner.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "task_probe.h"

#include "core/json.h"
#include "model/pro_settings.h"
#include "startup/shipped_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The engine as the program assembles it, over fakes only where the machine is: the user's
// two toggles must reach the configuration file the core is started on, each its own way.
TEST(ShippedEngine, TheTogglesShapeTheWrittenConfiguration)
{
    struct Case {
        bool ruDirect;
        bool tlsFragment;
    };
    const Case cases[] = { { true, true }, { true, false }, { false, true }, { false, false } };
    for (const Case& c : cases) {
        const std::string name = std::string("ruDirect ") + (c.ruDirect ? "on" : "off") + ", fragment "
            + (c.tlsFragment ? "on" : "off");
        ManualClock clock;
        FakeProcessRunner runner(clock);
        MemoryPreferences preferences;
        ConnectionValues values;
        QTemporaryDir dataDir;
        QTemporaryDir binDir;
        QTemporaryDir ruleSets;
        const QStringList links { QStringLiteral(
            "vless://11111111-2222-3333-4444-555555555555@first.example:443?security=tls#First") };
        ProSettings settings;
        settings.ruDirect = c.ruDirect;
        settings.tlsFragment = c.tlsFragment;
        settings.save(preferences);
        // The appSupportDir function holds dataDir by reference, so the folder has to outlive the
        // engine. Being declared earlier in the loop body, it is destroyed after vpn.
        const auto vpn = makeShippedDesktopVpn(ShippedEngineInputs {
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .processes = runner,
            .linksToConnect = [links] { return links; },
            .appSupportDir = [&dataDir] { return dataDir.path(); },
            .executableDir = binDir.path(),
            .interfaceAddresses = [] { return QStringList(); },
            .ruleSets = RuleSetFolder(ruleSets.path()),
        });
        vpn->setStatsPoll({ [] {}, [] {} });

        TaskProbe<> connect(vpn->connect(links));
        // Time moves only here, so these five seconds must cover every wait inside connect; a task
        // still suspended afterwards fails the next line.
        clock.advance(5s);
        ASSERT_TRUE(connect.done()) << name;
        ASSERT_EQ(values.status.value().toStdString(), "CONNECTED") << name;
        ASSERT_EQ(runner.children.size(), 1u) << name;
        // Relies on the configuration path being the last launch argument; an option added after
        // it would make the test open the wrong file.
        const QString configPath = runner.lastChild()->launch().arguments.last();
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name << ": " << configPath.toStdString();
        const Json config = Json::parse(file.readAll().toStdString());

        QStringList ruleSetTags;
        for (const Json& entry : config.at("route").at("rule_set"))
            ruleSetTags << QString::fromStdString(entry.value("tag", std::string()));
        EXPECT_EQ(ruleSetTags.contains(QStringLiteral("geosite-ru")), c.ruDirect)
            << name << ": " << ruleSetTags.join(QLatin1Char(' ')).toStdString();
        bool russianSitesDirect = false;
        // Every rule is scanned because the position of the direct one is not fixed. The suffix
        // must equal "ru" exactly, and with the toggle off no such rule may exist.
        for (const Json& rule : config.at("route").at("rules")) {
            if (rule.contains("domain_suffix") && rule.value("outbound", std::string()) == "direct")
                russianSitesDirect
                    = russianSitesDirect || std::ranges::count(rule.at("domain_suffix"), Json("ru")) > 0;
        }
        EXPECT_EQ(russianSitesDirect, c.ruDirect) << name;

        int tunnelNodes = 0;
        int fragmented = 0;
        for (const Json& outbound : config.at("outbounds")) {
            if (outbound.value("type", std::string()) != "vless")
                continue;
            ++tunnelNodes;
            // A missing "fragment" key counts as off, while a missing "tls" object throws and
            // fails the test.
            fragmented += outbound.at("tls").value("fragment", false) ? 1 : 0;
        }
        EXPECT_EQ(tunnelNodes, 1) << name;
        EXPECT_EQ(fragmented, c.tlsFragment ? tunnelNodes : 0) << name;
        // The bypass flag follows the fragment toggle alone: with ruDirect on and tlsFragment off
        // it must be false.
        EXPECT_EQ(values.bypassOn.value(), c.tlsFragment) << name;

        TaskProbe<> off(vpn->disconnect());
        clock.advance(5s);
        EXPECT_TRUE(off.done()) << name;
    }
}

} // namespace
