#pragma once

#include <QString>

#include <optional>

// A program that listens on a TCP port of this machine.
struct PortListener {
    qint64 pid = 0; // 0 when the platform does not tell
    QString program; // its executable's name; empty when the platform does not tell
};

// Who listens on the TCP port at 127.0.0.1 (or on every address, which takes it too), read
// from the system's socket table without opening a socket; nothing when no one listens or
// the table cannot be read. Linux names the program only when its process may be looked
// into (the same user, or root). Reads a few small system files: meant for the rare moment
// a start has already failed, not for a loop.
std::optional<PortListener> loopbackListener(int port);
