/*
 * Checks the support archive from outside: tests put logs and a configuration into a temporary
 * data folder, let SupportLogs pack them, and read the zip back with the separate `unzip` program,
 * which must be installed. The first tests cover which files go in, how much of the core log is
 * kept, and what happens when the folder cannot be written or the configuration cannot be parsed.
 * The last two cover masking from both sides: secrets must disappear from the configuration and
 * the logs, while the parts support reads must stay.
 */
#include "captured_warnings.h"
#include "core/debug_log.h"
#include "engine/config_builder.h"
#include "engine/core_contract.h"
#include "engine/rule_sets.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "model/pro_settings.h"
#include "service/config_masking.h"
#include "service/support_logs.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using coreconfig::buildConfigFromLinks;

namespace {

// A standard tool reads the archive back: the list of its files, one file, the integrity test.
QByteArray unzip(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("unzip"), arguments);
    // A missing `unzip` also ends here, as a failed check. It is EXPECT and not ASSERT because
    // ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(tool.waitForFinished(30000)) << "unzip did not end";
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

QStringList filesIn(const QString& archive)
{
    // "-Z1" prints bare names, one to a line, in the archive's own order, so comparing with a list
    // also checks the order of the files.
    return QString::fromUtf8(unzip({ QStringLiteral("-Z1"), archive })).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray fileOf(const QString& archive, const char* name)
{
    // "-p" writes only the file's bytes to standard output. A name the archive does not hold gives
    // empty bytes, so a check that something is absent also passes when the whole file is missing.
    return unzip({ QStringLiteral("-p"), archive, QString::fromLatin1(name) });
}

class SupportLogsTest : public ::testing::Test {
protected:
    QString inData(const char* name) const { return QDir(data.path()).filePath(QString::fromLatin1(name)); }

    std::optional<QString> write() const { return logs.writeArchive(); }

    QTemporaryDir data;
    QTemporaryDir downloads;
    MemoryPreferences preferences;
    ManualClock clock;
    // Declared last because members are built in order: the folders, preferences and clock it is
    // given must exist before it, and they outlive it.
    SupportLogs logs { SupportLogsDeps { .dataDir = data.path(),
        .outputDir = downloads.path(),
        .preferences = preferences,
        .clock = clock,
        .version = QStringLiteral("1.2.3"),
        .system = QStringLiteral("Test OS 7 (linux 6.1, x86_64)") } };
};

TEST_F(SupportLogsTest, OneArchiveInTheDownloadsWithEveryFileAStandardToolOpens)
{
    writeFile(inData(DebugLog::kFileName), "2026-12-17T21:04:05.123  health=OK down=1 up=2\n");
    writeFile(inData(corecontract::kCoreLogFileName), "=== core start ===\nINFO started\n");
    writeFile(inData(corecontract::kConfigFileName), R"({"log":{"level":"warn"}})");
    // One toggle is turned away from its default and saved. The facts file must then show ruDirect
    // false beside three true values, which proves that the stored settings are read and not the
    // defaults.
    ProSettings toggles;
    toggles.ruDirect = false;
    toggles.save(preferences);

    const std::optional<QString> archive = write();
    ASSERT_TRUE(archive);
    EXPECT_EQ(QFileInfo(*archive).absolutePath(), QFileInfo(downloads.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(*archive).fileName().startsWith(QLatin1String(SupportLogs::kArchivePrefix)));
    EXPECT_TRUE(archive->endsWith(QLatin1String(".zip")));

    // Starts at -1 so that an exit code that was never set cannot pass for the 0 of an intact
    // archive.
    int tested = -1;
    unzip({ QStringLiteral("-tq"), *archive }, &tested);
    EXPECT_EQ(tested, 0) << "unzip -t found the archive damaged";
    EXPECT_EQ(filesIn(*archive),
        QStringList({ QStringLiteral("about.txt"), QStringLiteral("speed_debug.txt"),
            QStringLiteral("singbox.log"), QStringLiteral("tarn_singbox.json") }));
    EXPECT_EQ(fileOf(*archive, DebugLog::kFileName), "2026-12-17T21:04:05.123  health=OK down=1 up=2\n");
    EXPECT_EQ(fileOf(*archive, corecontract::kCoreLogFileName), "=== core start ===\nINFO started\n");
    // Compared as parsed JSON, because spacing may change on the way through the mask without
    // changing the meaning.
    EXPECT_EQ(json::parse(fileOf(*archive, corecontract::kConfigFileName).toStdString()),
        json::parse(R"({"log":{"level":"warn"}})"));
    const QString about = QString::fromUtf8(fileOf(*archive, SupportLogs::kAboutName));
    EXPECT_TRUE(about.contains(QLatin1String("Version: 1.2.3\n"))) << about.toStdString();
    EXPECT_TRUE(about.contains(QLatin1String("System: Test OS 7 (linux 6.1, x86_64)\n")))
        << about.toStdString();
    EXPECT_TRUE(about.contains(QLatin1String(
        R"(Toggles: {"ruDirect":false,"tlsFragment":true,"tlsPadding":true,"tlsMixedSni":true})")))
        << about.toStdString();
}

TEST_F(SupportLogsTest, TheCoreLogGoesInWithItsLast512KiBOnly)
{
    // The log is 614400 letters plus the 8 bytes of the closing line, 614408 in all. A tail of 512
    // KiB, 524288 bytes, drops the first 90120, and with them the "S" that marks the start.
    QByteArray big(600 * 1024, 'a');
    big.append("THE END\n");
    big[0] = 'S';
    writeFile(inData(corecontract::kCoreLogFileName), big);
    const std::optional<QString> archive = write();
    ASSERT_TRUE(archive);
    const QByteArray packed = fileOf(*archive, corecontract::kCoreLogFileName);
    EXPECT_EQ(packed.size(), SupportLogs::kCoreLogTail);
    EXPECT_EQ(packed, big.right(SupportLogs::kCoreLogTail));
}

TEST_F(SupportLogsTest, WithoutLogsOrConfigurationOnlyTheFactsGoIn)
{
    const std::optional<QString> archive = write();
    ASSERT_TRUE(archive);
    // The facts file is written even when there is nothing to go with it, and absent files leave
    // no empty entries behind.
    EXPECT_EQ(filesIn(*archive), QStringList { QStringLiteral("about.txt") });
}

TEST_F(SupportLogsTest, ADownloadsFolderThatCannotBeWrittenGivesNothing)
{
    // A file where the folder should be.
    const QString blocked = QDir(downloads.path()).filePath(QStringLiteral("blocked"));
    // A plain file in the path stops the folder from being created for every user, while
    // permission bits would not stop a test run as root.
    writeFile(blocked, "x");
    SupportLogs nowhere { SupportLogsDeps { .dataDir = data.path(),
        .outputDir = blocked + QStringLiteral("/inside"),
        .preferences = preferences,
        .clock = clock } };
    CapturedWarnings warnings;
    EXPECT_EQ(nowhere.writeArchive(), std::nullopt);
    EXPECT_EQ(warnings.in(QStringLiteral("tarn.ui")).size(), 1) << warnings.lines().join(u'\n').toStdString();
}

// A configuration that is not JSON may hold anything: it stays out rather than going unmasked.
TEST_F(SupportLogsTest, AConfigurationThatIsNotJsonStaysOut)
{
    // The text ends after a comma with no closing brace, so it cannot be parsed and there are no
    // keys by which to find the secret.
    writeFile(inData(corecontract::kConfigFileName), R"({"uuid":"0b5c1e9a-secret-id",)");
    const std::optional<QString> archive = write();
    ASSERT_TRUE(archive);
    EXPECT_FALSE(fileOf(*archive, corecontract::kConfigFileName).contains("0b5c1e9a"));
}

// One secret and a configuration that contains it word for word; `kind` names the case when a
// check fails.
struct SecretCase {
    const char* kind;
    std::string configuration;
    QString secret;
};

std::vector<SecretCase> secretCases()
{
    // This one link carries five things to hide: the user id before the "@", the host, the public
    // key (pbk), the short id (sid) and the server name (sni). The second link has an IP address
    // for its host, so the mask is tried on an address as well as on names.
    const QString reality
        = QStringLiteral("vless://7c1e7f55-2b8a-4c4e-9a3b-1d2f3e4a5b6c@r1.vpn-node.example:8443"
                         "?security=reality&pbk=q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds"
                         "&sid=6ba85179e30d4fc2&sni=www.hidden-front.example#NL");
    const QString tls = QStringLiteral("vless://aa11bb22-cc33-dd44-ee55-ff6677889900@203.0.113.77:443"
                                       "?security=tls&sni=own.tls-host.example#DE");
    const RuleSetFolder folder(QStringLiteral("/nonexistent"));
    const std::string secret = "f00dfeed-c0ntr0l-5ecret";
    const std::string realityConfig = buildConfigFromLinks({ reality }, true, 0, folder, false, secret);
    const std::string twoNodes = buildConfigFromLinks({ reality, tls }, true, 0, folder, true, secret);
    // The two-node cases show that masking goes on past the first outbound. The last three
    // configurations are written by hand for kinds that these links do not contain: a password, a
    // private key, and a server two lists deep, which is reached only by walking nested lists.
    return {
        { "user id", realityConfig, QStringLiteral("7c1e7f55-2b8a-4c4e-9a3b-1d2f3e4a5b6c") },
        { "reality public key", realityConfig,
            QStringLiteral("q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds") },
        { "reality short id", realityConfig, QStringLiteral("6ba85179e30d4fc2") },
        { "server host name", realityConfig, QStringLiteral("r1.vpn-node.example") },
        { "server name shown to the server", realityConfig, QStringLiteral("www.hidden-front.example") },
        { "server address, second node", twoNodes, QStringLiteral("203.0.113.77") },
        { "user id, second node", twoNodes, QStringLiteral("aa11bb22-cc33-dd44-ee55-ff6677889900") },
        { "tls server name, second node", twoNodes, QStringLiteral("own.tls-host.example") },
        { "control interface secret", realityConfig, QString::fromStdString(secret) },
        { "password",
            R"({"outbounds":[{"type":"shadowsocks","server":"ss.example","password":"pa55w0rd!"}]})",
            QStringLiteral("pa55w0rd!") },
        { "private key", R"({"endpoints":[{"type":"wireguard","private_key":"cHJpdmF0ZS1rZXktYnl0ZXM="}]})",
            QStringLiteral("cHJpdmF0ZS1rZXktYnl0ZXM=") },
        { "server inside a list deep down",
            R"({"outbounds":[{"type":"selector","detours":[[{"server":"deep.node.example"}]]}]})",
            QStringLiteral("deep.node.example") },
    };
}

// Each kind of secret is gone from the configuration and from both logs, where the core's
// errors and the program's lines may repeat it.
TEST_F(SupportLogsTest, EveryKindOfSecretIsMaskedInTheConfigurationAndTheLogs)
{
    for (const SecretCase& c : secretCases()) {
        SCOPED_TRACE(c.kind);
        // Without this guard a case would pass for nothing if the builder stopped writing the
        // value, since an absent secret is also absent after masking.
        ASSERT_NE(c.configuration.find(c.secret.toStdString()), std::string::npos)
            << "the case has no secret";
        writeFile(inData(corecontract::kConfigFileName), QByteArray::fromStdString(c.configuration));
        // The log line has no key beside the secret, so it can only be recognised by its value,
        // which the configuration next to it supplies.
        const QByteArray line = "dial tcp " + c.secret.toUtf8() + ": i/o timeout\n";
        writeFile(inData(corecontract::kCoreLogFileName), line);
        writeFile(inData(DebugLog::kFileName), "core=ERR " + line);

        const std::optional<QString> archive = write();
        ASSERT_TRUE(archive);
        const QByteArray configuration = fileOf(*archive, corecontract::kConfigFileName);
        // Masking has to leave valid JSON. An ASSERT here ends the whole test, so later cases do
        // not run after a failure.
        ASSERT_TRUE(json::parse(configuration.toStdString())) << configuration.toStdString();
        EXPECT_FALSE(configuration.contains(c.secret.toUtf8())) << configuration.toStdString();
        EXPECT_TRUE(configuration.contains(kMaskedValue));
        // The exact comparison shows that just the secret becomes "***" and the words around it,
        // which explain the error, survive.
        EXPECT_EQ(fileOf(*archive, corecontract::kCoreLogFileName), "dial tcp ***: i/o timeout\n");
        EXPECT_EQ(fileOf(*archive, DebugLog::kFileName), "core=ERR dial tcp ***: i/o timeout\n");
        // The clock stands still through the loop, so the archive is removed to keep the next case
        // from meeting a file left by this one.
        QFile::remove(*archive);
    }
}

// What support needs to read the configuration stays: the DNS rules' server tags, the
// inbounds, ports, tags and the public resolver.
TEST_F(SupportLogsTest, TheMaskLeavesTheConfigurationsShapeReadable)
{
    const RuleSetFolder folder(QStringLiteral("/nonexistent"));
    const std::string built
        = buildConfigFromLinks({ QStringLiteral("vless://id-1@node.example:8443?security=tls#A") }, true, 0,
            folder, false, "s3cr3t-v4lue");
    const Json original = *json::parse(built);
    writeFile(inData(corecontract::kConfigFileName), QByteArray::fromStdString(built));
    const std::optional<QString> archive = write();
    ASSERT_TRUE(archive);
    const Json masked = *json::parse(fileOf(*archive, corecontract::kConfigFileName).toStdString());
    // The key "server" holds a resolver's tag in the DNS rules but a host in an outbound, so
    // masking by key name alone would break this section. The outbound's "server" is checked below
    // to be masked all the same.
    EXPECT_EQ(masked["dns"], original["dns"]);
    EXPECT_EQ(masked["inbounds"], original["inbounds"]);
    EXPECT_EQ(masked["route"], original["route"]);
    EXPECT_EQ(masked["outbounds"][0]["server_port"], original["outbounds"][0]["server_port"]);
    EXPECT_EQ(masked["outbounds"][0]["tag"], original["outbounds"][0]["tag"]);
    EXPECT_EQ(masked["outbounds"][0]["server"], kMaskedValue);
}

} // namespace
