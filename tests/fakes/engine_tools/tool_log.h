#pragma once

#include <nlohmann/json.hpp>

#include <sys/file.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
