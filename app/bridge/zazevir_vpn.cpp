/*
 * Passes calls to the shared platform object and converts its platform errors on the way out. Both
 * guard overloads await the call inside their try block, since that is where a failed task throws.
 * Initialisation chains three guarded calls and keeps the parsed version.
 */
#include "bridge/zazevir_vpn.h"

#include "bridge/zazevir_vpn_exception.h"

QCoro::Task<> ZazevirVpn::guard(QCoro::Task<> call)
{
    try {
        co_await std::move(call);
    } catch (const PlatformError& error) {
        throw ZazevirVpnException::fromPlatformError(error);
    }
}

template <typename T> QCoro::Task<T> ZazevirVpn::guard(QCoro::Task<T> call)
{
    try {
        T result = co_await std::move(call);
        co_return result;
    } catch (const PlatformError& error) {
        throw ZazevirVpnException::fromPlatformError(error);
    }
}

QCoro::Task<> ZazevirVpn::initialize(SingboxRuntimeOptions options)
{
    co_await guard(m_platform.initialize(std::move(options)));
    co_await guard(m_platform.syncRuntimeState());
    std::optional<QString> version;
    try {
        // Only converted platform errors are swallowed. A NotImplementedError or BridgeReplyError
        // still ends initialize, before m_capabilities is set.
        version = co_await guard(m_platform.getSingboxVersion());
    } catch (const ZazevirVpnException&) {
        // A core that cannot tell its version still runs.
    }
    m_capabilities = CoreCapabilityMatrix { tryParseCoreSemver(version) };
}

QCoro::Task<VpnConnectionState> ZazevirVpn::getState()
{
    const VpnConnectionState state = co_await guard(m_platform.getState());
    co_return state;
}

QCoro::Task<> ZazevirVpn::syncRuntimeState()
{
    co_await guard(m_platform.syncRuntimeState());
}
