#pragma once

#include <functional>

// The application's entry: runs the start-up sequence and the event loop; returns the
// process exit code. argv[0] is the program; the rest are the command-line arguments in
// UTF-8. afterAppCreated lets the host add its platform hooks once the application object
// exists.
int tarnMain(int argc, char** argv, const std::function<void()>& afterAppCreated = {});
