// The Windows guard's filter calls, cross-built and linked against the system's filter library.
// The filters themselves need an elevated Windows with its filter engine, which wine is not:
// this program only proves that every call resolves, and that the set it would add is whole.
#include "engine/wfp_block.h"
#include "engine/wfp_filters.h"

#include <cstdio>

int wmain()
{
    // Taken by address, so the linker must resolve every call the block makes.
    std::string (WfpBlock::*volatile open)(const std::wstring&) = &WfpBlock::open;
    const WfpBlock block;
    const bool whole = open != nullptr && !block.active() && wfp::guardFilters().size() > 4;
    if (!whole)
        std::fprintf(stderr, "FAILED: the guard's filter set\n");
    return whole ? 0 : 1;
}
