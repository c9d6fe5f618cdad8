#pragma once

#include <functional>

class QWindow;

// What the host adds of its platform: Windows puts its native glue here.
struct HostHooks {
    // Once the application object exists.
    std::function<void()> afterAppCreated;
    // Places the main window, not shown yet, at its outer frame; without it Qt's own
    // measure of the frame is used.
    std::function<void(QWindow&)> placeWindow;
};

// The application's entry: runs the start-up sequence and the event loop; returns the
// process exit code. argv[0] is the program; the rest are the command-line arguments in
// UTF-8.
int tarnMain(int argc, char** argv, const HostHooks& hooks = {});
