#pragma once

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// The values a stateful tool keeps in the JSON object file at `path` (an empty object when
// there is none yet), read under a lock held until the tool ends: tools that run at the same
// time take turns, and none writes over another's change.
inline nlohmann::ordered_json lockAndReadStore(const std::string& path)
{
    const int lock = open((path + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
    flock(lock, LOCK_EX);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::ordered_json::object();
}
