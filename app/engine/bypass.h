#pragma once

#include <string>

namespace coreconfig {

// With the bypass on, makes the core fragment the TLS handshake of every VLESS and VMess
// outbound of a finished text that has a TLS object ("fragment" true, added last when
// missing). Key order is kept. With the bypass off, when nothing changes, or on any problem,
// the input comes back byte for byte. A fresh configuration is built with the bypass instead.
std::string applyBypass(const std::string& config, bool bypass);

} // namespace coreconfig
