#pragma once

#include "engine/rule_sets.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace coreconfig {

// Whether the tun inbound names the numbers of its policy routing (the priority of its first
// rule, its table). Linux pins them, at the core's own defaults, because tarn-netclean removes
// the rules a killed core leaves by those numbers; elsewhere the core has no such rules.
enum class TunRouting { Unnamed, Pinned };
#ifdef __linux__
inline constexpr TunRouting kThisSystemTunRouting = TunRouting::Pinned;
#else
inline constexpr TunRouting kThisSystemTunRouting = TunRouting::Unnamed;
#endif

// The whole core configuration as compact JSON text (UTF-8) for the given share links.
// Every link that begins with "vless://" and yields an outbound becomes a node tagged
// "node-<position>"; two or more nodes form a latency-test group whose first place is chosen
// by nodeShift and a hash of the first link. ruDirect adds the Russian-direct DNS and route
// rules and the rule-set entries (read from folder when their files exist). bypass fragments
// every node's TLS handshake. controlSecret guards the control interface ("secret" after
// "external_controller"; see engine/control_secret.h). routing as above. The text is what the
// local rule-set and bypass rewrites would make of the text built without them, written once: a
// fresh configuration needs no rewrite.
// Throws FormatError "bad vless key" when no link yields a node. Byte-identical output for
// the same inputs and the same files present.
std::string buildConfigFromLinks(const QStringList& links, bool ruDirect, std::int64_t nodeShift,
    const RuleSetFolder& folder, bool bypass, const std::string& controlSecret,
    TunRouting routing = TunRouting::Unnamed);

// 31-bit FNV-1a over the UTF-16 code units of a link: the rotation's seed.
std::uint32_t linkHash(const QString& link);

} // namespace coreconfig
