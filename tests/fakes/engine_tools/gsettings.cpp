// GNOME's settings kept in the JSON file $TARN_FAKE_GSETTINGS: {"schema key": "value"}, values
// as gsettings prints them ("'manual'", "12434"). Understands "get SCHEMA KEY" (the proxy
// schemas' defaults for what was never set) and "set SCHEMA KEY VALUE".
#include "tool_log.h"

#include <fstream>
#include <iostream>

namespace {

std::string defaultOf(const std::string& key)
{
    if (key == "mode")
        return "'none'";
    if (key == "port")
        return "0";
    return "''";
}

} // namespace

int main(int argc, char** argv)
{
    recordCall("gsettings", argc, argv);
    actSlowly("gsettings");
    const char* path = std::getenv("TARN_FAKE_GSETTINGS");
    if (!path || argc < 4)
        return 1;
    nlohmann::ordered_json values = lockAndReadStore(path);
    const std::string command = argv[1];
    const std::string name = std::string(argv[2]) + ' ' + argv[3];
    if (command == "get") {
        std::cout << (values.contains(name) ? values[name].get<std::string>() : defaultOf(argv[3])) << "\n";
        return 0;
    }
    if (command == "set" && argc == 5) {
        values[name] = argv[4];
        std::ofstream(path, std::ios::trunc) << values.dump();
        return 0;
    }
    return 1;
}
