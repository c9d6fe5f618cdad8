// A registry of one key kept in the JSON file $TARN_FAKE_REGISTRY: {"Name": ["TYPE", "data"]}.
// Understands "query KEY /v NAME" and "add KEY /v NAME [/t TYPE] /d DATA /f", answering in
// the real tool's shapes.
#include "tool_log.h"

#include <fstream>
#include <iostream>

namespace {

// Compares whole arguments, so "/ve" is not taken for "/v", and the first match wins. The loop
// stops one short of the end: a flag in last place has no value and gives the fallback.
std::string option(int argc, char** argv, const std::string& name, const std::string& fallback = {})
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (name == argv[i])
            return argv[i + 1];
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    recordCall("reg", argc, argv);
    actSlowly("reg");
    const char* path = std::getenv("TARN_FAKE_REGISTRY");
    if (!path || argc < 3)
        return 1;
    nlohmann::ordered_json values = lockAndReadStore(path);
    const std::string command = argv[1];
    const std::string key = argv[2];
    const std::string name = option(argc, argv, "/v");
    if (command == "query") {
        if (!values.contains(name)) {
            std::cerr << "ERROR: The system was unable to find the specified registry key or value.\r\n";
            return 1;
        }
        std::cout << "\r\n"
                  << key << "\r\n    " << name << "    " << values[name][0].get<std::string>() << "    "
                  << values[name][1].get<std::string>() << "\r\n\r\n";
        return 0;
    }
    if (command == "add") {
        values[name] = { option(argc, argv, "/t", "REG_SZ"), option(argc, argv, "/d") };
        std::ofstream(path, std::ios::trunc) << values.dump();
        std::cout << "The operation completed successfully.\r\n";
        return 0;
    }
    return 1;
}
