// Records its arguments and really ends what it names: "/PID n" that process, "/IM image"
// every process whose executable has that name (with or without ".exe"). Only processes
// whose executable lies in $TARN_FAKE_TASKKILL_SCOPE are touched, so parallel tests and the
// rest of the machine are safe. Returns once they have ended, as the real tool does.
#include "tool_log.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string executableOf(pid_t pid)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

bool inScope(const std::string& executable)
{
    const char* scope = std::getenv("TARN_FAKE_TASKKILL_SCOPE");
    return scope && !executable.empty() && executable.rfind(std::string(scope) + "/", 0) == 0;
}

bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state))
        return false;
    return state != "Z" && state != "X";
}

} // namespace

int main(int argc, char** argv)
{
    recordCall("taskkill", argc, argv);
    actSlowly("taskkill");
    std::vector<pid_t> targets;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "/PID") {
            const pid_t pid = std::atoi(argv[i + 1]);
            if (pid > 0 && inScope(executableOf(pid)))
                targets.push_back(pid);
        } else if (flag == "/IM") {
            const std::string image = argv[i + 1];
            DIR* proc = opendir("/proc");
            while (dirent* entry = proc ? readdir(proc) : nullptr) {
                const pid_t pid = std::atoi(entry->d_name);
                if (pid <= 0)
                    continue;
                const std::string executable = executableOf(pid);
                const std::string file = executable.substr(executable.rfind('/') + 1);
                if (inScope(executable) && (file == image || file + ".exe" == image))
                    targets.push_back(pid);
            }
            if (proc)
                closedir(proc);
        }
    }
    for (const pid_t pid : targets)
        kill(pid, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const pid_t pid : targets) {
        while (alive(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return targets.empty() ? 128 : 0;
}
