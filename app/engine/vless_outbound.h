#pragma once

#include "core/json.h"

#include <QString>

#include <string>
#include <string_view>

namespace coreconfig {

// The outbound entry for one VLESS share link under the given tag. Throws FormatError
// "bad vless key" for a link the core could not use (no id, no host, reality without a key,
// or a key, short id, fingerprint or flow that would stop the core at start-up), and a
// FormatError of its own for a text that is not a URI. Reads nothing but its arguments.
Json vlessOutbound(const QString& link, const QString& tag);

// The message of a refused link, and of a configuration without any node.
inline const QString kBadVlessKey = QStringLiteral("bad vless key");

// The same entry as compact JSON text, made without building a JSON tree.
std::string vlessOutboundText(const QString& link, std::string_view tag);

// The same text appended to out: the builder's form, writing every node into the one
// configuration text. With fragmentTls the TLS object ends in "fragment" true, as the bypass
// would make it. A refused link throws before anything is appended.
void appendVlessOutbound(std::string& out, const QString& link, std::string_view tag, bool fragmentTls);

} // namespace coreconfig
