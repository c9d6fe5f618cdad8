#include "engine_rig.h"

#include "core/preferences.h"
#include "startup/shipped_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>

QStringList EngineRig::oneNode()
{
    return { QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@node.example:443?security=tls#Node") };
}

EngineRig::EngineRig(Clock& clock, QStringList links)
    : m_clock(clock)
    , m_links(std::move(links))
    , m_binDir(m_dir.filePath(QStringLiteral("bin")))
{
    qputenv("PATH", QByteArray(FAKE_TOOLS_DIR) + ":" + qgetenv("PATH"));
    qputenv("TARN_FAKE_REGISTRY", m_dir.filePath("registry.json").toUtf8());
    qputenv("TARN_FAKE_GSETTINGS", m_dir.filePath("gsettings.json").toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("TARN_FAKE_TASKKILL_SCOPE", FAKE_CORE_DIR);
    qunsetenv("TARN_FAKE_CORE_MODES");
    // The engine looks for the core under its platform name; both point at the fake.
    QDir().mkpath(m_binDir);
    for (const char* name : { "tarn-core", "tarn-core.exe" })
        QFile::link(QStringLiteral(FAKE_CORE_DIR "/tarn-core"), QDir(m_binDir).filePath(QLatin1String(name)));
    m_check.setResponder([](const ReceivedRequest&) { return ScriptedReply { .status = 204 }; });

    m_processes = makeSystemProcessRunner(m_clock);
    m_preferences = openIniPreferences(m_dir.filePath("preferences.ini"));
    m_vpn = makeShippedDesktopVpn(ShippedEngineInputs {
        .clock = m_clock,
        .preferences = *m_preferences,
        .values = m_values,
        .processes = *m_processes,
        .linksToConnect = [this] { return m_links; },
        .appSupportDir = [this] { return m_dir.path(); },
        .executableDir = m_binDir,
        .interfaceAddresses = [] { return QStringList(); },
        .ruleSets = RuleSetFolder::installed(),
    });
    m_totals = std::make_unique<ControlApiTotals>(m_http, [this] { return m_vpn->controlSecret(); });
    m_probe = std::make_unique<TunnelAlive>(
        m_http, TunnelAlive::coreProxy(), m_check.url(QStringLiteral("/generate_204")));
    m_poll = std::make_unique<StatsPoll>(m_clock, *m_totals, *m_probe, *m_vpn, m_values);
    m_vpn->setStatsPoll({ [this] { m_poll->start(); }, [this] { m_poll->stop(); } });
}

// Disconnects while the poll still exists; members are destroyed in reverse order, the poll before
// the engine whose callbacks use it.
EngineRig::~EngineRig()
{
    if (m_values.status.value() != status::kDisconnected)
        finish(m_vpn->disconnect());
}

QString EngineRig::speedLog() const
{
    QFile file(m_dir.filePath("speed_debug.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

qsizetype EngineRig::probeRequests() const
{
    return m_check.requests().size();
}

bool EngineRig::connect()
{
    finish(m_vpn->connect(m_links));
    if (m_values.status.value() == status::kConnected)
        return true;
    std::fprintf(stderr, "the fake core did not come up\n");
    return false;
}

void runFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void finish(QCoro::Task<> task)
{
    // The wrapper takes parameters, not captures: they live in the coroutine frame, while the
    // lambda itself is gone after this statement.
    bool done = false;
    [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
