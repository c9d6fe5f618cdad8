#pragma once

#ifdef _WIN32

#include <string>

// The Windows guard's filters in a dynamic session of the Windows Filtering Platform: in place
// from open() until close(), and removed by the system whenever the engine handle closes, the
// program's end or crash included, so nothing can leave the machine offline. Plain C++ over the
// Win32 API; needs the rights to add filters (the program runs elevated).
class WfpBlock {
public:
    WfpBlock() = default;
    ~WfpBlock() { close(); }
    WfpBlock(const WfpBlock&) = delete;
    WfpBlock& operator=(const WfpBlock&) = delete;

    // Adds engine/wfp_filters' set in one transaction, the core (corePath) allowed by its
    // application id. Empty on success, otherwise what failed (nothing stays in place then).
    std::string open(const std::wstring& corePath);
    void close();
    bool active() const { return m_engine != nullptr; }

private:
    void* m_engine = nullptr;
};

#endif
