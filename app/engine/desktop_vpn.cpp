#include "engine/desktop_vpn.h"

#include "core/failure_text.h"
#include "core/input_limits.h"
#include "core/local_time.h"
#include "core/log_categories.h"
#include "core/log_file.h"
#include "core/private_file.h"
#include "core/spawn.h"
#include "core/text.h"
#include "engine/control_secret.h"
#include "engine/core_contract.h"
#include "engine/core_error_line.h"
#include "engine/engine_constants.h"
#include "model/kill_switch.h"
#include "model/pro_settings.h"

#include <QFile>

#include <algorithm>

#include <stdexcept>

using namespace engine;

namespace {

QString inDir(const QString& dir, const char* fileName)
{
    return dir + QLatin1Char('/') + QLatin1String(fileName);
}

bool isBlank(const std::string& utf8)
{
    // A configuration shows a visible ASCII character at once; only a text without any needs
    // decoding to tell Unicode spaces from content.
    const bool visibleAscii = std::any_of(utf8.begin(), utf8.end(), [](char c) {
        const auto unit = static_cast<unsigned char>(c);
        return unit < 0x80 && !text::isTrimSpace(QChar(unit));
    });
    return !visibleAscii && text::trimmed(text::decodeUtf8Lenient(utf8)).isEmpty();
}

// Log upkeep before a connect's first start attempt; failures are ignored.
void beginCoreLog(const QString& logPath, Instant now)
{
    log_file::cutBack(logPath);
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    log.write((QStringLiteral("\n=== connect ") + localIsoTime(now) + QStringLiteral(" ===\n")).toUtf8());
    log.flush();
}

} // namespace

DesktopVpn::DesktopVpn(DesktopVpnDeps deps)
    : m_deps(std::move(deps))
    , m_log(m_deps.clock)
    , m_statusListener(m_deps.values.status.listen([this](const QString&) { updateGuard(); }))
{
}

DesktopVpn::~DesktopVpn()
{
    m_deps.values.status.unlisten(m_statusListener);
}

QCoro::Task<> DesktopVpn::connect(QStringList links)
{
    beginIntent(true);
    co_await connectAttempt(std::move(links));
}

quint64 DesktopVpn::beginIntent(bool on)
{
    m_state.intentOn = on;
    m_state.killSwitch = killswitch::isOn(m_deps.preferences);
    // Waits on the old intent end inside the raise: a loop or a restart's pause that belongs
    // to it sees at once that it has been superseded.
    const quint64 intent = ++m_state.reconnectGeneration;
    updateGuard();
    return intent;
}

QCoro::Task<> DesktopVpn::connectAttempt(QStringList links)
{
    const quint64 generation = ++m_state.connectGeneration;
    m_state.connectSource = kConnectSource;
    m_state.links = links;
    m_deps.values.startFailure.set(std::nullopt);
    setStatus(status::kConnecting);
    // One guard over everything: whatever fails unhandled ends this connect, and only a
    // connect that is still current may say so.
    bool failed = false;
    std::optional<StartFailure> cause;
    try {
        co_await connectGuarded(generation, std::move(links));
    } catch (const StartFailureError& error) {
        failed = true;
        cause = error.failure();
        qCWarning(lcEngine).noquote() << "the connect failed:" << error.what();
    } catch (...) {
        failed = true;
    }
    if (!attemptCurrent(generation))
        co_return;
    if (failed)
        failConnect(cause);
    // Ready, or given up with the core gone and the network restored: nothing left to guard.
    liftTraffic();
}

void DesktopVpn::failConnect(std::optional<StartFailure> cause)
{
    // The cause first: whoever follows the status finds it there once the status falls.
    m_deps.values.startFailure.set(std::move(cause));
    setStatus(status::kDisconnected);
}

QCoro::Task<> DesktopVpn::connectGuarded(quint64 generation, QStringList links)
{
    const QString dir = m_deps.appSupportDir();
    m_log.setDirectory(dir);
    const QString configPath = inDir(dir, corecontract::kConfigFileName);

    // Made before the file is written: a failing random source ends the connect there.
    const std::string controlSecret = coreconfig::newControlSecret();
    if (!writeConfig(links, configPath, controlSecret)) {
        if (attemptCurrent(generation))
            setStatus(status::kDisconnected);
        co_return;
    }
    if (!attemptCurrent(generation))
        co_return;

    // A restart: from the old core's end on, nothing may leave outside the tunnel.
    if (m_state.coreProcess)
        co_await holdTraffic();
    if (!attemptCurrent(generation))
        co_return;
    co_await stopCore();
    const bool settled = co_await m_state.connectGeneration.pause(m_deps.clock, kSettleAfterStop, generation);
    if (!settled)
        co_return;
    const bool adapterGone = co_await waitTunGone(generation);
    if (!adapterGone)
        co_return;

    const QString logPath = inDir(dir, corecontract::kCoreLogFileName);
    beginCoreLog(logPath, m_deps.clock.now());

    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        if (!attemptCurrent(generation))
            co_return;
        auto sink = std::make_shared<CoreLogSink>(logPath);
        auto errorLine = std::make_shared<CoreErrorLine>();
        const auto toLog = [sink, errorLine](QByteArrayView bytes) {
            sink->write(bytes);
            errorLine->feed(bytes);
        };
        ChildOutput output { toLog, toLog };
        std::shared_ptr<ChildProcess> process;
        try {
            process = co_await m_deps.platform.cores->start(configPath, std::move(output));
        } catch (const std::exception& error) {
            // The core wrote nothing: the log's one line on this start is the platform's.
            sink->write(QByteArray("tarn: the core could not be started: ") + error.what() + '\n');
            sink->close();
            throw;
        }
        if (attemptCurrent(generation)) {
            // The readiness wait ends early when the connect is superseded: its core goes at once.
            const auto endedOrSuperseded
                = OneShot::anyOf(process->exited(), m_state.connectGeneration.nextRaise());
            co_await OneShot::waitFor(endedOrSuperseded, m_deps.clock, corecontract::kReadinessWait);
        }

        if (!attemptCurrent(generation)) {
            // Only what this connect owns: its own core, by its process id. The recorded core,
            // the poll, the proxy and the adapters are the newer action's.
            sink->close();
            co_await m_deps.platform.cores->stop(process);
            co_return;
        }
        if (!process->hasExited()) {
            // Ready: survival alone decides; the control interface is not asked.
            m_state.coreProcess = process;
            m_state.controlSecret = controlSecret;
            // Before the status: whoever reads "CONNECTED" must already know it is unproven.
            m_deps.values.awaitingProbe.set(true);
            setStatus(status::kConnected);
            startStatsPoll();
            spawn(setSystemProxy(true));
            process->onExit([this, raw = process.get(), generation, sink](
                                int exitCode) { watchCoreExit(raw, generation, sink, exitCode); });
            co_return;
        }

        sink->close();
        co_await killOrphanCores();
        // The forced removal takes down every adapter of the program, a working one too: a
        // connect that was superseded during the orphan kill leaves the clean-up to the newer
        // one, whose core may already be up.
        if (!attemptCurrent(generation))
            co_return;
        co_await removeStaleTunAdapters(true);
        if (attempt == kStartAttempts) {
            if (attemptCurrent(generation))
                failConnect(whyCoreStopped(logPath, errorLine->line()));
            co_return;
        }
        // Superseded meanwhile, the next attempt's check ends this connect; its pause ends at once.
        co_await m_state.connectGeneration.pause(m_deps.clock, kPauseBetweenAttempts, generation);
    }
}

bool DesktopVpn::writeConfig(
    const QStringList& links, const QString& configPath, const std::string& controlSecret)
{
    bool ruDirect = true;
    try {
        ruDirect = ProSettings::load(m_deps.preferences).ruDirect;
    } catch (...) {
        qCWarning(lcEngine).noquote()
            << "loading the toggles failed, Russian sites go direct:" << failureText();
    }
    bool tlsFragment = false;
    try {
        tlsFragment = ProSettings::load(m_deps.preferences).tlsFragment;
    } catch (...) {
        qCWarning(lcEngine).noquote() << "loading the toggles failed, the bypass stays off:" << failureText();
    }
    m_deps.values.bypassOn.set(tlsFragment);
    const bool bypass = tlsFragment || m_state.heal.healBypass;

    std::string config;
    try {
        config = m_deps.config.build(links, ruDirect, m_state.heal.nodeShift, bypass, controlSecret);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "building the core configuration failed:" << failureText();
        config.clear();
    }
    if (isBlank(config) && QFile::exists(configPath)) {
        // No usable link: fall back to the configuration of the previous connect, brought up
        // to the files shipped now and to this connect's bypass.
        QFile previous(configPath);
        if (!previous.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the previous core configuration");
        if (previous.size() > limits::kFallbackConfigBytes)
            throw std::runtime_error("the previous core configuration is too large to use");
        // Decoded and encoded again: a malformed sequence reaches the rewrites as U+FFFD.
        config = text::decodeUtf8Lenient(previous.read(limits::kFallbackConfigBytes)).toStdString();
        if (!isBlank(config))
            config = coreconfig::useControlSecret(
                m_deps.config.applyBypass(m_deps.config.useLocalRuleSets(config), bypass), controlSecret);
    }
    if (isBlank(config))
        return false;

    try {
        writePrivateFile(configPath, config);
    } catch (const std::exception& error) {
        throw StartFailureError(StartFailure(StartFailure::Cause::FileNotWritable, configPath), error.what());
    }
    return true;
}

StartFailure DesktopVpn::whyCoreStopped(const QString& logPath, const QString& errorLine) const
{
    // A port held by another program stops the core at once, three times alike; its own
    // words say only "address already in use", the system's table says who.
    for (const int port : { corecontract::kProxyPort, corecontract::kControlPort }) {
        const std::optional<PortListener> listener = m_deps.portListener(port);
        if (!listener)
            continue;
        const QString address = corecontract::loopbackAddress(port);
        const QString process = QStringLiteral("process %1").arg(listener->pid);
        const QString holder = !listener->pid ? QStringLiteral("a program the system does not name")
            : listener->program.isEmpty()     ? process
                                              : QStringLiteral("%1 (%2)").arg(listener->program, process);
        CoreLogSink(logPath).write(QStringLiteral("tarn: %1 is taken by %2\n").arg(address, holder).toUtf8());
        return StartFailure(StartFailure::Cause::PortTaken, address, listener->program);
    }
    return StartFailure(StartFailure::Cause::CoreStopped, errorLine);
}

QCoro::Task<bool> DesktopVpn::waitTunGone(quint64 generation)
{
    const Instant deadline = m_deps.clock.now() + kTunGoneLimit;
    while (m_deps.clock.now() < deadline) {
        if (!m_deps.platform.adapters->present())
            co_return true;
        const bool current
            = co_await m_state.connectGeneration.pause(m_deps.clock, kTunCheckEvery, generation);
        if (!current)
            co_return false;
    }
    // The forced removal takes every adapter of the program: never for a superseded connect.
    co_await removeStaleTunAdapters(true);
    co_return co_await m_state.connectGeneration.pause(m_deps.clock, kSettleAfterForcedRemoval, generation);
}

QCoro::Task<> DesktopVpn::setSystemProxy(bool on)
{
    // Set before anything can fail: the health check reads the request, not the registry.
    m_state.proxyWanted = on;
    return m_deps.platform.proxy->switchTo(on);
}

QCoro::Task<> DesktopVpn::waitProxySettled()
{
    return m_deps.platform.proxy->settled();
}

void DesktopVpn::startStatsPoll()
{
    if (m_statsPoll.start)
        m_statsPoll.start();
}

void DesktopVpn::stopStatsPoll()
{
    if (m_statsPoll.stop)
        m_statsPoll.stop();
}
