#pragma once

#include <string>
#include <vector>

// What tarn-netguard's table lets through, as the engine sends it on standard input: one
// setting a line, an empty line after the last.
//   mark 29793          the core's routing mark (decimal or 0x hexadecimal)
//   interface tarn-tun  the tunnel adapter
//   direct 10.0.0.0/8   a range the configuration keeps direct (IPv4 or IPv6), any number
// Every value is checked and written out anew, so nothing of the input reaches nftables as text.
struct GuardSettings {
    unsigned mark = 0;
    std::string tunInterface;
    std::vector<std::string> directV4;
    std::vector<std::string> directV6;
};

// Reads the settings; an empty string on success, otherwise what was wrong.
std::string parseGuardSettings(const std::string& text, GuardSettings& settings);

// The nftables commands that make the table: owned by the helper's netlink socket, so the
// kernel removes it when the helper ends, however it ends.
std::string guardRuleset(const GuardSettings& settings);
