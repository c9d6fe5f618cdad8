/*
 * Runs "tarnctl config" with links on standard input and inspects the JSON configuration it
 * prints. tarnctl() performs one run and returns the exit code with both streams, and parsed()
 * turns the output into Json for the checks. The tests cover the defaults, how options change the
 * outbounds and the routing, and the difference between exit code 1 for no usable link and 2 for a
 * bad command line.
 */
#include "core/json.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CtlRun {
    int exitCode;
    std::string out, err;
};

// The home is static, so all runs in this test program share it. A run that exceeds 30 seconds
// returns -1, which matches none of the expected exit codes.
CtlRun tarnctl(const QStringList& arguments, const QByteArray& input)
{
    // A private home, so the run reads and writes no real preferences.
    static QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path());
    process.setProcessEnvironment(environment);
    process.start(TARNCTL, QStringList { "config" } + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return { -1, {}, "timed out" };
    return { process.exitCode(), process.readAllStandardOutput().toStdString(),
        process.readAllStandardError().toStdString() };
}

// Two usable links among noise: a vmess line, a CRLF ending, leading spaces and a trailing tab.
// The first link has no port, the second names 8443.
const QByteArray kLinks = "vmess://abc\n"
                          "vless://11111111-2222-3333-4444-555555555555@a.example?security=tls#A\r\n"
                          "  vless://11111111-2222-3333-4444-555555555555@b.example:8443?security=tls#B\t\n";

// Output that is not JSON becomes a null value, so the caller's checks fail instead of an empty
// result being dereferenced.
Json parsed(const CtlRun& run)
{
    const auto json = json::parse(run.out);
    return json ? *json : Json();
}

} // namespace

TEST(TarnctlConfig, DefaultsAreRussianDirectWithShippedRuleSetsAndNoBypass)
{
    const CtlRun run = tarnctl({}, kLinks);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.back(), '\n') << "exactly the file's text";
    const Json config = parsed(run);
    ASSERT_TRUE(config.is_object());
    // Serialising the parsed value again must give the same bytes, so the program has to print the
    // compact form.
    EXPECT_EQ(json::compact(config), run.out);

    const Json& outbounds = config["outbounds"];
    // The urltest group comes first and the servers follow from index 1.
    EXPECT_EQ(outbounds[0]["type"], "urltest");
    EXPECT_EQ(outbounds[1]["tag"].get<std::string>().substr(0, 5), "node-");
    EXPECT_EQ(outbounds[1]["tls"].count("fragment"), 0u);

    const Json& ruleSets = config["route"]["rule_set"];
    ASSERT_EQ(ruleSets.size(), 6u);
    const QDir binDir = QFileInfo(TARNCTL).absoluteDir();
    for (const Json& entry : ruleSets) {
        EXPECT_EQ(entry["type"], "local");
        const QString path = json::fromStd(entry["path"].get<std::string>());
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        // Each tag names its file in the folder beside the program; cleanPath() keeps redundant
        // path segments from failing the comparison.
        EXPECT_EQ(QDir::cleanPath(path),
            binDir.filePath("data/tarn_assets/assets/rulesets/" + json::fromStd(entry["tag"]) + ".srs"));
    }
}

TEST(TarnctlConfig, OptionsReachTheBuilderAndTheRewrites)
{
    const CtlRun shifted = tarnctl({ "--node-shift", "1" }, kLinks);
    const CtlRun unshifted = tarnctl({ "--node-shift", "0" }, kLinks);
    ASSERT_EQ(shifted.exitCode, 0);
    // The group's member list has to differ between the two shifts; the exact order is not fixed
    // here.
    EXPECT_NE(parsed(shifted)["outbounds"][0]["outbounds"], parsed(unshifted)["outbounds"][0]["outbounds"]);

    const CtlRun plain = tarnctl({ "--ru-direct", "off", "--bypass", "on" }, kLinks);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const Json config = parsed(plain);
    EXPECT_EQ(config["route"]["rule_set"], Json::array());
    EXPECT_EQ(config["route"]["rules"].size(), 4u);
    // Both servers must carry the fragment setting that the defaults test expects to be absent.
    EXPECT_EQ(config["outbounds"][1]["tls"]["fragment"], true);
    EXPECT_EQ(config["outbounds"][2]["tls"]["fragment"], true);
}

TEST(TarnctlConfig, NoUsableLinkAndBadCommandLines)
{
    // Neither a vmess link nor an upper-case VLESS scheme counts as usable.
    const CtlRun none = tarnctl({}, "vmess://abc VLESS://id@h.example\n");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "bad vless key\n");
    EXPECT_EQ(tarnctl({}, "").exitCode, 1);

    // An option without its value, values outside the accepted ones (case matters), a negative and
    // a non-numeric shift, an unknown option and a stray word. Good links are supplied each time,
    // so only the arguments can cause exit code 2.
    const QStringList bad[] = {
        { "--ru-direct" },
        { "--ru-direct", "yes" },
        { "--bypass", "ON" },
        { "--node-shift", "-1" },
        { "--node-shift", "x" },
        { "--shift", "1" },
        { "extra" },
    };
    for (const auto& arguments : bad) {
        const CtlRun run = tarnctl(arguments, kLinks);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, "");
    }
}
