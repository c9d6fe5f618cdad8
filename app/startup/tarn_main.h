#pragma once

// The application's entry: runs the start-up sequence and the event loop; returns the
// process exit code. argv[0] is the program; the rest are the command-line arguments.
int tarnMain(int argc, char** argv);
