// tarn-netguard: holds back every outgoing packet that would leave outside the tunnel while it
// runs, and nothing once it has ended. It carries cap_net_admin, so it takes no arguments and no
// input but its table's settings (guard_settings.h) on standard input, then makes one nftables
// table owned by its own netlink socket and waits for standard input to close. The kernel
// removes an owned table when its socket closes: whatever ends the helper (the program's lift,
// the program's end or crash closing the pipe, a kill) gives the network back.
//
// Exit: 0 lifted (standard input closed); 1 the table could not be made (one line on standard
// error); 2 wrong settings or arguments.
#include "guard_settings.h"

#include "engine/traffic_guard_contract.h"

#include <nftables/libnftables.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr int kLifted = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr std::size_t kMostSettingsBytes = 8192;

int usage(const std::string& line)
{
    std::fprintf(stderr, "tarn-netguard: %s\n", line.c_str());
    return kUsage;
}

// The settings up to their closing empty line; false when the input ends or grows first.
bool readSettings(std::string& text)
{
    char c = 0;
    while (text.size() < kMostSettingsBytes) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got <= 0)
            return false;
        if (c == '\n' && (text.empty() || text.back() == '\n'))
            return true;
        text.push_back(c);
    }
    return false;
}

void waitForInputEnd()
{
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1)
        return usage("takes no arguments, only its settings on standard input");
    std::signal(SIGPIPE, SIG_IGN);
    std::string text;
    if (!readSettings(text))
        return usage("the settings did not end with an empty line");
    GuardSettings settings;
    if (const std::string wrong = parseGuardSettings(text, settings); !wrong.empty())
        return usage(wrong);

    nft_ctx* const nft = nft_ctx_new(NFT_CTX_DEFAULT);
    if (nft == nullptr) {
        std::fprintf(stderr, "tarn-netguard: nftables could not be opened\n");
        return kFailed;
    }
    nft_ctx_buffer_error(nft);
    if (nft_run_cmd_from_buffer(nft, guardRuleset(settings).c_str()) != 0) {
        std::fprintf(stderr, "tarn-netguard: the table could not be made: %s", nft_ctx_get_error_buffer(nft));
        nft_ctx_free(nft);
        return kFailed;
    }
    std::printf("%s\n", guardcontract::kHeldLine);
    std::fflush(stdout);
    waitForInputEnd();
    // Closing the socket is what removes the table.
    nft_ctx_free(nft);
    return kLifted;
}
