// Records its arguments and ends at once, or after $TARN_FAKE_POWERSHELL_MS milliseconds.
#include "tool_log.h"

#include <chrono>
#include <thread>

int main(int argc, char** argv)
{
    recordCall("powershell", argc, argv);
    actSlowly("powershell");
    if (const char* ms = std::getenv("TARN_FAKE_POWERSHELL_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    return 0;
}
