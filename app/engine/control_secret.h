#pragma once

#include <string>

// The secret of the core's control interface. Without one the core answers every local
// program and every web page (it allows any origin and does not check the Host header), and
// its answers name every destination the machine talks to; a request may even cut every
// connection. Each connect makes a new one: it goes into the configuration file the core reads
// and into the statistics poll's requests, and nowhere else (not into a log).
namespace coreconfig {

// 32 bytes of the system's secure random source as 64 lower-case hex digits. Throws when the
// source fails.
std::string newControlSecret();

// The finished configuration text with the control interface's "secret" set to secret, right
// after "external_controller" (a secret already there is replaced): for the
// previous connect's file, which holds that connect's secret. A text without the control
// interface, or one that is not JSON, comes back byte for byte.
std::string useControlSecret(const std::string& config, const std::string& secret);

} // namespace coreconfig
