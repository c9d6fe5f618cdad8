// Stands in for "schtasks" on PATH: appends its name and exact argument list as one JSON array
// line to $TARN_FAKE_TOOL_LOG, and keeps the tasks it was given, one name a line, in the file
// beside it ("<log>.tasks"), answering as the real tool does: /Create adds (replacing with /F),
// /Query exits 0 for a task it has and 1 otherwise, /Delete removes one it has and exits 1 for
// one it has not. $TARN_FAKE_SCHTASKS_REFUSE set makes every call exit 1 and change nothing,
// as the tool does without the rights.
#include "../engine_tools/tool_log.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readTasks(const std::string& path)
{
    std::vector<std::string> tasks;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        tasks.push_back(line);
    return tasks;
}

void writeTasks(const std::string& path, const std::vector<std::string>& tasks)
{
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& task : tasks)
        out << task << '\n';
}

std::string taskName(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "/TN")
            return argv[i + 1];
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    recordCall("schtasks", argc, argv);
    const char* log = std::getenv("TARN_FAKE_TOOL_LOG");
    if (!log || argc < 2 || std::getenv("TARN_FAKE_SCHTASKS_REFUSE"))
        return 1;
    const std::string store = std::string(log) + ".tasks";
    std::vector<std::string> tasks = readTasks(store);
    const std::string name = taskName(argc, argv);
    const auto found = std::find(tasks.begin(), tasks.end(), name);
    const std::string verb = argv[1];
    if (verb == "/Query")
        return found != tasks.end() ? 0 : 1;
    if (verb == "/Delete") {
        if (found == tasks.end())
            return 1;
        tasks.erase(found);
        writeTasks(store, tasks);
        return 0;
    }
    if (verb == "/Create") {
        if (found == tasks.end())
            tasks.push_back(name);
        writeTasks(store, tasks);
        return 0;
    }
    return 1;
}
