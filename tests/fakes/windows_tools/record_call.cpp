// Stands in for a system tool ("reg", "powershell", "gsettings") on PATH in integration tests: appends
// its own name and its exact argument list as one JSON array line to the file named by
// TARN_FAKE_TOOL_LOG, and exits 0 without doing anything else.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* logPath = std::getenv("TARN_FAKE_TOOL_LOG");
    if (!logPath)
        return 0;
    nlohmann::json call = nlohmann::json::array();
    const std::string self = argv[0];
    call.push_back(self.substr(self.find_last_of('/') + 1));
    for (int i = 1; i < argc; ++i)
        call.push_back(argv[i]);
    // One write of a whole line to a file opened for appending: lines of tools running at
    // the same time do not interleave.
    const std::string line = call.dump() + "\n";
    const int fd = open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return 0;
    const bool written = write(fd, line.data(), line.size()) == ssize_t(line.size());
    close(fd);
    return written ? 0 : 1;
}
