// The Windows side of LoopbackOwners: the socket table names each socket's process, and the
// process's token names its user.
#ifdef _WIN32
#include "startup/loopback_owners.h"

#include <winsock2.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Returns the raw TOKEN_USER buffer, empty on failure. Its Sid pointer points into that same
// buffer, so the vector must stay alive while the SID is used.
std::vector<BYTE> tokenUser(HANDLE process)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return {};
    const Handle token(rawToken);
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only reports the size needed, which
    // stays 0 if even that cannot be told.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    return user;
}

std::wstring imagePath(HANDLE process)
{
    std::wstring path(32768, L'\0');
    DWORD length = DWORD(path.size());
    // length goes in as the buffer's capacity and comes back as the characters written, without
    // the terminator, so the resize leaves just the path.
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length))
        return {};
    path.resize(length);
    return path;
}

// Whether the process runs as our user and, when asked, one of our programs.
bool isOurs(quint64 pid, bool sameProgram)
{
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
    if (!process)
        return false;
    const std::vector<BYTE> theirs = tokenUser(process.get());
    const std::vector<BYTE> ours = tokenUser(GetCurrentProcess());
    // A user that cannot be read counts as foreign. SIDs vary in length and are reached through
    // pointers, so EqualSid compares them rather than the buffers' bytes.
    if (theirs.empty() || ours.empty()
        || !EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
            reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid))
        return false;
    if (!sameProgram)
        return true;
    // A path that cannot be read comes back empty, which isOurProgramImage refuses.
    const std::wstring theirImage = imagePath(process.get());
    const std::wstring ourImage = imagePath(GetCurrentProcess());
    return isOurProgramImage(QString::fromStdWString(theirImage), QString::fromStdWString(ourImage));
}

} // namespace

bool LoopbackOwners::peerIsOurUser(quint16 peerPort, quint16 localPort) const
{
    // The peer's end of the connection is wanted, so its port is the local one here and ours the
    // remote one.
    const Socket* peer = find(peerPort, localPort, false);
    return peer && isOurs(peer->owner, false);
}

bool LoopbackOwners::listenerIsOurProgram(quint16 port) const
{
    const Socket* listener = find(port, 0, true);
    return listener && isOurs(listener->owner, true);
}
#endif
