/*
 * Opens a non-blocking TCP socket to a numeric address, lets poll wait for the handshake to
 * succeed or fail, and closes the socket again before giving the answer.
 */
#include "tcp_reach.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool tcpReaches(const char* address, int port, int limitMs, unsigned mark)
{
    sockaddr_storage to {};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
    if (::inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<unsigned short>(port));
        size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<unsigned short>(port));
        size = sizeof *v6;
    } else {
        return false;
    }
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The mark goes on before connect, so that the handshake's first packet already carries it.
    if (mark != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
    bool reached = ::connect(fd, reinterpret_cast<sockaddr*>(&to), size) == 0;
    if (!reached && errno == EINPROGRESS) {
        pollfd watch { fd, POLLOUT, 0 };
        int error = 0;
        socklen_t errorSize = sizeof error;
        // A refused connection makes the socket writable too, so SO_ERROR has to tell the outcomes
        // apart: 0 when established, ECONNREFUSED for a closed port. When the limit passes, poll
        // gives 0 and the answer is false.
        reached = ::poll(&watch, 1, limitMs) == 1
            && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0;
    }
    ::close(fd);
    return reached;
}
