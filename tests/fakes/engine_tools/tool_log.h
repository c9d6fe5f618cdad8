#pragma once

#include <nlohmann/json.hpp>

#include <sys/file.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

// Appends ["tool", arg1, arg2, ...] as one line to $TARN_FAKE_TOOL_LOG (if set), under a
// lock: the engine runs several tools at once.
inline void recordCall(const char* tool, int argc, char** argv)
{
    const char* path = std::getenv("TARN_FAKE_TOOL_LOG");
    if (!path)
        return;
    nlohmann::json call = nlohmann::json::array({ tool });
    for (int i = 1; i < argc; ++i)
        call.push_back(argv[i]);
    const std::string line = call.dump() + "\n";
    if (FILE* file = std::fopen(path, "a")) {
        flock(fileno(file), LOCK_EX);
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
        flock(fileno(file), LOCK_UN);
        std::fclose(file);
    }
}

// A slow tool, as a loaded machine or a hung registry makes it: the file named by
// $TARN_FAKE_TOOL_LATENCY (if set) holds lines "tool milliseconds", read at each run; the
// tool waits that long before it acts.
inline void actSlowly(const std::string& tool)
{
    const char* path = std::getenv("TARN_FAKE_TOOL_LATENCY");
    if (!path)
        return;
    std::ifstream lines(path);
    std::string name;
    long milliseconds = 0;
    while (lines >> name >> milliseconds) {
        if (name == tool) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
    }
}
