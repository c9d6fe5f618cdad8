// The subscription store over the real preferences file: damaged files, deep values, a full disk.
#include "core/json.h"
#include "model/pro_settings.h"
#include "subscriptions/sub_store.h"

#include "fake_http_client.h"
#include "manual_clock.h"
#include "task_probe.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kAuto = QStringLiteral("Авто — лучший сервер");

QByteArray deepJson(int levels)
{
    return "{\"servers\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + ",\"url\":\"\"}";
}

QByteArray storedSub(const char* name)
{
    TarnSubscription sub;
    sub.servers = { { QStringLiteral("vless://u@h:443#%1").arg(QLatin1String(name)), QLatin1String(name) } };
    // Written the way the file stores it: quoted, inner quotes escaped.
    return "\"" + QByteArray::fromStdString(json::compact(sub.toJson())).replace("\"", "\\\"") + "\"";
}

struct FileState {
    const char* what;
    QByteArray file;
    // What a load must find: the subscription's one server (empty: none), the choice and
    // whether the Russian-direct toggle reads as stored (false) or as the default (true).
    QByteArray server;
    QByteArray selected;
    bool ruDirect;
    bool damaged;
};

QList<FileState> fileStates()
{
    const QByteArray settings = "tarn_settings=\"{\\\"ruDirect\\\":false}\"\n";
    const QByteArray good
        = "[General]\ntarn_selected=Alpha\n" + settings + "tarn_sub=" + storedSub("Alpha") + "\n";
    QByteArray cut = good;
    cut.chop(storedSub("Alpha").size() / 2 + 1);
    return {
        { "valid", good, "Alpha", "Alpha", false, false },
        { "stray line",
            "[General]\ntarn_selected=Alpha\nno equals sign here\n" + settings
                + "tarn_sub=" + storedSub("Alpha") + "\n",
            "Alpha", "Alpha", false, true },
        { "byte-order mark", "\xEF\xBB\xBF" + good, "Alpha", "Alpha", false, true },
        { "byte-order mark alone on a line inside",
            "[General]\ntarn_selected=Alpha\n\xEF\xBB\xBF\n" + settings + "tarn_sub=" + storedSub("Alpha")
                + "\n",
            "Alpha", "Alpha", false, true },
        { "NUL line",
            "[General]\ntarn_selected=Alpha\n" + QByteArray(16, '\0') + "\n" + settings
                + "tarn_sub=" + storedSub("Alpha") + "\n",
            "Alpha", "Alpha", false, true },
        { "bytes that are no UTF-8",
            "[General]\ntarn_selected=Alpha\n\xff\xfe=\xc3\n" + settings + "tarn_sub=" + storedSub("Alpha")
                + "\n",
            "Alpha", "Alpha", false, true },
        { "truncated inside the subscription", cut, "", "Alpha", false, true },
        { "truncated inside a key", "[General]\ntarn_selected=Alpha\n" + settings + "tarn_s", "", "Alpha",
            false, true },
        { "deep subscription",
            "[General]\ntarn_selected=Alpha\n" + settings + "tarn_sub=\""
                + deepJson(100000).replace("\"", "\\\"") + "\"\n",
            "", "Alpha", false, false },
        { "deep settings",
            "[General]\ntarn_selected=Alpha\ntarn_settings=" + QByteArray(100000, '[')
                + "\ntarn_sub=" + storedSub("Alpha") + "\n",
            "Alpha", "Alpha", true, false },
        { "deep choice",
            "[General]\ntarn_selected=" + QByteArray(100000, '{') + "\n" + settings
                + "tarn_sub=" + storedSub("Alpha") + "\n",
            "Alpha", QByteArray(100000, '{'), false, false },
    };
}

class StoreFileTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath("preferences.ini"); }
    QStringList damagedCopies() const
    {
        return QDir(m_dir.path()).entryList({ "preferences.ini.damaged-*" }, QDir::Files);
    }
    // A fresh store as the next start of the program makes it.
    std::unique_ptr<SubStore> loadedStore(Preferences& preferences)
    {
        auto store = std::make_unique<SubStore>(preferences, m_http, m_clock);
        store->load();
        return store;
    }
    static QString serverOf(const SubStore& store)
    {
        const auto sub = store.sub.value();
        return sub && !sub->servers.isEmpty() ? sub->servers.front().name : QString();
    }
    void expectLoaded(const FileState& state, const char* after)
    {
        auto preferences = openIniPreferences(path());
        const auto store = loadedStore(*preferences);
        EXPECT_EQ(serverOf(*store), QString::fromUtf8(state.server)) << state.what << after;
        EXPECT_EQ(ProSettings::load(*preferences).ruDirect, state.ruDirect) << state.what << after;
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    FakeHttpClient m_http { m_clock };
};

} // namespace

// Every state of the file, through every operation: nothing crashes, the readable values stay,
// a write reports exactly what it did, and a damaged file is kept beside before it is rewritten.
TEST_F(StoreFileTest, EveryFileStateLoadsSelectsAndImports)
{
    for (const FileState& state : fileStates()) {
        for (const char* operation : { "load", "select", "import" }) {
            SCOPED_TRACE(std::string(state.what) + " / " + operation);
            for (const QString& copy : damagedCopies())
                QFile::remove(m_dir.filePath(copy));
            writeFile(path(), state.file);

            auto preferences = openIniPreferences(path());
            const auto store = loadedStore(*preferences);
            EXPECT_EQ(serverOf(*store), QString::fromUtf8(state.server));
            EXPECT_EQ(store->selected.value(), QString::fromUtf8(state.selected));
            EXPECT_EQ(ProSettings::load(*preferences).ruDirect, state.ruDirect);

            if (operation == std::string("load")) {
                EXPECT_EQ(readFile(path()), state.file) << "a load writes nothing";
                EXPECT_TRUE(damagedCopies().isEmpty());
                continue;
            }
            if (operation == std::string("select")) {
                EXPECT_NO_THROW(store->select(QStringLiteral("Beta")));
                EXPECT_EQ(store->selected.value(), QStringLiteral("Beta"));
                expectLoaded(state, " after select");
            } else {
                TaskProbe<TarnSubscription> probe(store->importLink(QStringLiteral("vless://k@h:1#Gamma")));
                ASSERT_TRUE(probe.done());
                EXPECT_FALSE(probe.failed());
                FileState imported = state;
                imported.server = "Gamma";
                expectLoaded(imported, " after import");
            }
            const QStringList copies = damagedCopies();
            EXPECT_EQ(copies.size(), state.damaged ? 1 : 0);
            if (!copies.isEmpty()) {
                EXPECT_EQ(readFile(m_dir.filePath(copies[0])), state.file);
            }
        }
    }
}

namespace {

// A private mount namespace with a small tmpfs over the test's folder, so that the disk can be
// filled without touching the machine's. Undone when the test ends.
class SmallDisk {
public:
    explicit SmallDisk(const QString& dir)
        : m_dir(dir.toStdString())
    {
        if (geteuid() != 0) {
            m_skip = "needs root for a private mount namespace and a tmpfs";
            return;
        }
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_skip = std::string("no private mount namespace here: ") + std::strerror(errno);
            return;
        }
        m_mounted = mount("tarn-test", m_dir.c_str(), "tmpfs", 0, "size=512k") == 0;
        if (!m_mounted)
            m_skip = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_dir.c_str(), MNT_DETACH);
    }
    const std::string& skipReason() const { return m_skip; }

    // Fills the disk with one file; then shrinks it to leave `room` bytes.
    void fill(const QString& filler)
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) { }
        m_full = file.size();
    }
    void leave(const QString& filler, qint64 room)
    {
        ASSERT_TRUE(QFile::resize(filler, std::max<qint64>(0, m_full - room)));
    }

private:
    std::string m_dir;
    std::string m_skip;
    bool m_mounted = false;
    qint64 m_full = 0;
};

} // namespace

// The disk fills up while a large subscription is stored: the import fails, and the file, the
// published subscription and the choice are exactly as before; no temporary file is left.
TEST_F(StoreFileTest, AFullDiskFailsTheImportAndLosesNothing)
{
    SmallDisk disk(m_dir.path());
    if (!disk.skipReason().empty())
        GTEST_SKIP() << disk.skipReason();

    auto preferences = openIniPreferences(path());
    const auto store = loadedStore(*preferences);
    TaskProbe<TarnSubscription> first(store->importLink(QStringLiteral("vless://k@h:1#Old")));
    ASSERT_TRUE(first.done() && !first.failed());
    store->select(QStringLiteral("Old"));
    const QByteArray before = readFile(path());

    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("vless://%1@host%1.example.com:443#New%1\n").arg(i);
    disk.fill(m_dir.filePath("filler"));
    // Rooms that end the write in different places: before it, inside the first page, at the
    // edge of a write buffer, in the middle.
    for (const qint64 room : { 0, 100, 4096, 10'000, 16'384, 20'000, 65'536, 100'000 }) {
        SCOPED_TRACE(room);
        disk.leave(m_dir.filePath("filler"), room);
        TaskProbe<TarnSubscription> big(store->importLink(many));
        ASSERT_TRUE(big.done());
        ASSERT_TRUE(big.failed()) << "a short write reported as success";
        EXPECT_THROW(std::rethrow_exception(big.error()), PreferencesError);
        EXPECT_EQ(serverOf(*store), QStringLiteral("Old"));
        EXPECT_EQ(readFile(path()), before);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { "filler", "preferences.ini" }));
        EXPECT_EQ(serverOf(*loadedStore(*openIniPreferences(path()))), QStringLiteral("Old"));
    }

    QFile::remove(m_dir.filePath("filler"));
    TaskProbe<TarnSubscription> again(store->importLink(many));
    ASSERT_TRUE(again.done());
    EXPECT_FALSE(again.failed());
    EXPECT_EQ(loadedStore(*openIniPreferences(path()))->sub.value()->servers.size(), 2000);
}
