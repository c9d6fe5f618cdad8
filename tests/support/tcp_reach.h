#pragma once

// Whether a TCP connection to address:port (IPv4 or IPv6, numeric) is accepted within the limit,
// waited for without the event loop; mark: the socket's SO_MARK, 0 for none.
bool tcpReaches(const char* address, int port, int limitMs = 150, unsigned mark = 0);
