#pragma once

#include "core/json.h"

#include <QString>

namespace coreconfig {

// The outbound entry for one VLESS share link under the given tag. Throws FormatError
// "bad vless key" for a link the core could not use (no id, no host, reality without a key,
// or a key, short id, fingerprint or flow that would stop the core at start-up), and a
// FormatError of its own for a text that is not a URI. Reads nothing but its arguments.
Json vlessOutbound(const QString &link, const QString &tag);

} // namespace coreconfig
