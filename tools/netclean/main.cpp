// tarn-netclean: removes the policy rules and routes a killed core leaves behind (its own end
// removes them; a SIGKILL or a crash does not, and IPv6 then stays unreachable). It carries
// cap_net_admin, so it takes no input but one flag and touches nothing but the core's fixed
// rule priorities and table, and nothing at all while the core's adapter exists, unless the
// engine asks with --include-active, which removes that adapter first.
//
// Exit: 0 done (also with nothing to remove, or the adapter present without the flag);
// 1 something could not be removed (one line each on standard error); 2 a wrong argument.
#include "core_leftovers.h"
#include "route_socket.h"

#include "engine/tun_routing.h"

#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int fail(const std::string& line)
{
    std::fprintf(stderr, "tarn-netclean: %s\n", line.c_str());
    return kFailed;
}

} // namespace

int main(int argc, char** argv)
{
    const bool includeActive = argc == 2 && std::strcmp(argv[1], "--include-active") == 0;
    if (argc > 2 || (argc == 2 && !includeActive)) {
        std::fprintf(stderr, "usage: tarn-netclean [--include-active]\n");
        return kUsage;
    }
    const char* const tun = corecontract::kTunInterfaceName;
    if (!includeActive && ::if_nametoindex(tun) != 0) {
        std::printf("tarn-netclean: %s exists; nothing removed\n", tun);
        return kDone;
    }
    try {
        RouteSocket socket;
        if (includeActive) {
            if (const std::string failure = removeLink(socket, tun); !failure.empty())
                return fail(failure);
        }
        const Removal removal = removeCoreRouting(socket);
        std::printf("tarn-netclean: removed %d rules and %d routes\n", removal.rules, removal.routes);
        for (const std::string& failure : removal.failures)
            fail(failure);
        return removal.failures.empty() ? kDone : kFailed;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
