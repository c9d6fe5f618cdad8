// GNOME's settings kept in the JSON file $TARN_FAKE_GSETTINGS: {"schema key": "value"}, values
// as gsettings prints them ("'manual'", "12434"). Understands "get SCHEMA KEY" (the proxy
// schemas' defaults for what was never set) and "set SCHEMA KEY VALUE".
#include "tool_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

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
    const int lock = open((std::string(path) + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
    flock(lock, LOCK_EX);
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, false);
        if (parsed.is_object())
            values = parsed;
    }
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
