#pragma once

#include "engine/tun_routing.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <string_view>
#include <utility>

// What the engine requires of the external tunnel core (a sing-box 1.12 build shipped beside the
// executable), in one place: its file, command line, environment, files, addresses, ports and the
// tags the configuration gives its parts. Nothing here has state; everything is fixed.
namespace corecontract {

// --- The program -------------------------------------------------------------------------------

// The core's file name in the executable's directory.
#ifdef _WIN32
inline constexpr char kCoreFileName[] = "tarn-core.exe";
#else
inline constexpr char kCoreFileName[] = "tarn-core";
#endif
// The core's full path, given the executable's directory.
QString corePath(const QString& binDir);
// "run", "-c" and the configuration file's full path.
QStringList coreArguments(const QString& configPath);

// Added to the inherited environment. They keep the DNS servers given by "address" and the
// special outbounds of type "block" and "dns" working in the 1.12 core.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCoreEnvironment { {
    { "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS", "true" },
    { "ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS", "true" },
} };

// A core that rejects its configuration exits within this time; one still running is ready.
inline constexpr std::chrono::seconds kReadinessWait { 4 };

// --- Files in the application-support directory ------------------------------------------------

inline constexpr char kConfigFileName[] = "tarn_singbox.json";
inline constexpr char kCoreLogFileName[] = "singbox.log";

// --- Addresses and ports -----------------------------------------------------------------------

inline constexpr char kLoopbackHost[] = "127.0.0.1";

// The mixed HTTP and SOCKS proxy inbound; the system proxy and the liveness probe use it.
inline constexpr int kProxyPort = 12434;

// The control interface; GET kConnectionsPath answers downloadTotal and uploadTotal.
inline constexpr int kControlPort = 9192;
inline constexpr char kConnectionsPath[] = "/connections";
// GET kProxiesPath answers every outbound with its last latency test and, for the latency-test
// group, the node it uses now.
inline constexpr char kProxiesPath[] = "/proxies";
// GET kGroupPath/<group>kGroupDelaySuffix?timeout=<ms> makes a latency-test group test its
// members without a fresh result now and answers the new results by member tag.
inline constexpr char kGroupPath[] = "/group";
inline constexpr char kGroupDelaySuffix[] = "/delay";

// "127.0.0.1:<port>": how the system proxy setting and the core's controller name a port.
inline QString loopbackAddress(int port)
{
    return QStringLiteral("%1:%2").arg(QLatin1String(kLoopbackHost)).arg(port);
}

// The virtual adapter the core creates while it runs (its name and its policy routing's
// numbers: tun_routing.h).
inline constexpr char kTunAddress[] = "172.19.0.5";
inline constexpr char kTunAddressCidr[] = "172.19.0.5/30";
inline constexpr char kTunRouteExclude[] = "192.168.0.0/16";

// --- Tags in the configuration -----------------------------------------------------------------

inline constexpr char kTunInTag[] = "tun-in";
inline constexpr char kMixedInTag[] = "mixed-in";
// The latency-test group, or the only node when there is one.
inline constexpr char kProxyTag[] = "proxy";
// One server node: the prefix followed by the link's position in the input, counted from 1.
inline constexpr char kNodeTagPrefix[] = "node-";
inline constexpr char kDirectTag[] = "direct";
inline constexpr char kBlockTag[] = "block";
inline constexpr char kDnsOutTag[] = "dns-out";
inline constexpr char kDnsRemoteTag[] = "dns-remote";
inline constexpr char kDnsLocalTag[] = "dns-local";

// --- Rule sets ---------------------------------------------------------------------------------

// The shipped rule sets, in the order the configuration lists them. Each ships as the tag
// followed by kRuleSetExtension, in the rulesets folder of the packaged assets.
inline constexpr std::array<std::string_view, 6> kRuleSetTags {
    "geoip-ru",
    "geosite-ru",
    "geosite-gov-ru",
    "geosite-yandex",
    "geosite-vk",
    "geosite-mailru",
};
inline constexpr char kRuleSetExtension[] = ".srs";
inline constexpr char kRuleSetFolderName[] = "rulesets";

} // namespace corecontract
