/*
 * Blocks traffic through the Windows Filtering Platform by installing the filters that
 * wfp::guardFilters describes. open starts a session, reads the core's application id and adds the
 * sublayer and filters in one transaction, so they take effect together or not at all.
 * conditionsOf translates each described condition into the system's structures. The engine handle
 * in m_engine keeps the block alive: it is set only after the commit, and close gives it up.
 */
#include "engine/wfp_block.h"

#ifdef _WIN32

#include "engine/wfp_filters.h"

#include <windows.h>

#include <fwpmu.h>

#include <array>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

namespace {

// MinGW's headers lack the layer and condition keys; these are the system's own values.
constexpr GUID kLayerConnectV4 { 0xc38d57d1, 0x05a7, 0x4c33,
    { 0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82 } };
constexpr GUID kLayerConnectV6 { 0x4a72393b, 0x319f, 0x44bc,
    { 0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4 } };
constexpr GUID kConditionFlags { 0x632ce23b, 0x5167, 0x435c,
    { 0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c } };
constexpr GUID kConditionAppId { 0xd78e1e87, 0x8644, 0x4ea5,
    { 0x94, 0x37, 0xd8, 0x09, 0xec, 0xef, 0xc9, 0x71 } };
constexpr GUID kConditionLocalAddress { 0xd9ee00de, 0xc1ef, 0x4617,
    { 0xbf, 0xe3, 0xff, 0xd8, 0xf5, 0xa0, 0x89, 0x57 } };
constexpr GUID kConditionRemoteAddress { 0xb235ae9a, 0x1d64, 0x49b8,
    { 0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45 } };
constexpr GUID kConditionProtocol { 0x3971ef2b, 0x623e, 0x4f9a,
    { 0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7 } };
constexpr GUID kConditionLocalPort { 0x0c1ba1af, 0x5765, 0x453f,
    { 0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b } };
constexpr GUID kConditionRemotePort { 0xc35a604d, 0xd22b, 0x4e1a,
    { 0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b } };
// The program's own sublayer.
constexpr GUID kSublayer { 0x5d3b1c2a, 0x7e41, 0x4f0b, { 0x9a, 0x6c, 0x31, 0x2e, 0x8d, 0x54, 0xa7, 0x19 } };

// The code is padded to eight hex digits, so 5 reads 0x00000005. Text beyond 95 characters is cut,
// not written past the buffer.
std::string failure(const char* what, DWORD code)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", what, static_cast<unsigned long>(code));
    return text;
}

UINT32 hostOrderV4(const std::array<std::uint8_t, 16>& address)
{
    return (UINT32(address[0]) << 24) | (UINT32(address[1]) << 16) | (UINT32(address[2]) << 8) | address[3];
}

// A prefix of 8 gives 0xff000000. Zero is handled apart, because shifting a 32-bit value by 32 is
// undefined. The prefix must lie between 0 and 32.
UINT32 maskOf(int prefix)
{
    return prefix == 0 ? 0 : ~UINT32(0) << (32 - prefix);
}

// The conditions of one filter; the address values they point at live in `values`.
std::vector<FWPM_FILTER_CONDITION0> conditionsOf(const wfp::Filter& filter, FWP_BYTE_BLOB* appId,
    std::deque<FWP_V4_ADDR_AND_MASK>& v4Values, std::deque<FWP_V6_ADDR_AND_MASK>& v6Values)
{
    using Field = wfp::Condition::Field;
    std::vector<FWPM_FILTER_CONDITION0> out;
    for (const wfp::Condition& condition : filter.conditions) {
        FWPM_FILTER_CONDITION0 c {};
        c.matchType = FWP_MATCH_EQUAL;
        switch (condition.field) {
        case Field::Loopback:
            c.fieldKey = kConditionFlags;
            // Tests the loopback bit alone; an equality match would fail as soon as another flag
            // was set too.
            c.matchType = FWP_MATCH_FLAGS_ALL_SET;
            c.conditionValue.type = FWP_UINT32;
            c.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
            break;
        case Field::CoreApplication:
            c.fieldKey = kConditionAppId;
            c.conditionValue.type = FWP_BYTE_BLOB_TYPE;
            // Borrowed from open, which frees it only after addFilters has returned.
            c.conditionValue.byteBlob = appId;
            break;
        case Field::LocalAddress:
        case Field::RemoteRange: {
            c.fieldKey
                = condition.field == Field::LocalAddress ? kConditionLocalAddress : kConditionRemoteAddress;
            // The filter's layer decides how the address is read, so an address must be of the
            // same family as its layer.
            if (filter.layer == wfp::Layer::ConnectV4) {
                v4Values.push_back({ hostOrderV4(condition.address), maskOf(condition.prefix) });
                c.conditionValue.type = FWP_V4_ADDR_MASK;
                // A deque leaves its elements in place on push_back, so pointers stored for
                // earlier conditions stay valid. A vector could move them when it grows.
                c.conditionValue.v4AddrMask = &v4Values.back();
            } else {
                FWP_V6_ADDR_AND_MASK value {};
                for (int i = 0; i < 16; ++i)
                    value.addr[i] = condition.address[std::size_t(i)];
                // IPv6 takes the prefix length itself, not a mask.
                value.prefixLength = UINT8(condition.prefix);
                v6Values.push_back(value);
                c.conditionValue.type = FWP_V6_ADDR_MASK;
                c.conditionValue.v6AddrMask = &v6Values.back();
            }
            break;
        }
        case Field::Protocol:
            c.fieldKey = kConditionProtocol;
            c.conditionValue.type = FWP_UINT8;
            c.conditionValue.uint8 = UINT8(condition.number);
            break;
        case Field::LocalPort:
        case Field::RemotePort:
            c.fieldKey = condition.field == Field::LocalPort ? kConditionLocalPort : kConditionRemotePort;
            c.conditionValue.type = FWP_UINT16;
            // No byte swap: the filter engine takes ports in host order.
            c.conditionValue.uint16 = condition.number;
            break;
        }
        out.push_back(c);
    }
    return out;
}

// Returns an empty string on success, otherwise the first failure. It stops there with earlier
// objects already added, so it must run inside a transaction that the caller aborts.
std::string addFilters(HANDLE engine, FWP_BYTE_BLOB* appId)
{
    FWPM_SUBLAYER0 sublayer {};
    sublayer.subLayerKey = kSublayer;
    sublayer.displayData.name = const_cast<wchar_t*>(L"TARN VPN traffic guard");
    // The highest weight a sublayer can have, which places it ahead of lighter ones.
    sublayer.weight = 0xffff;
    if (const DWORD code = FwpmSubLayerAdd0(engine, &sublayer, nullptr); code != ERROR_SUCCESS)
        return failure("adding the sublayer", code);
    for (const wfp::Filter& filter : wfp::guardFilters()) {
        // These values, the conditions and the name are only pointed at by the filter, so they
        // must live until FwpmFilterAdd0 returns.
        std::deque<FWP_V4_ADDR_AND_MASK> v4Values;
        std::deque<FWP_V6_ADDR_AND_MASK> v6Values;
        std::vector<FWPM_FILTER_CONDITION0> conditions = conditionsOf(filter, appId, v4Values, v6Values);
        // Widens byte by byte, which is right only for ASCII names.
        const std::wstring name(filter.name.begin(), filter.name.end());
        FWPM_FILTER0 f {};
        f.displayData.name = const_cast<wchar_t*>(name.c_str());
        f.layerKey = filter.layer == wfp::Layer::ConnectV4 ? kLayerConnectV4 : kLayerConnectV6;
        f.subLayerKey = kSublayer;
        f.weight.type = FWP_UINT8;
        // Given as FWP_UINT8, the weight is a range from 0 to 15, and the filter engine works out
        // the exact weight within it.
        f.weight.uint8 = filter.weight;
        f.action.type = filter.action == wfp::Action::Permit ? FWP_ACTION_PERMIT : FWP_ACTION_BLOCK;
        f.numFilterConditions = UINT32(conditions.size());
        // A filter without conditions matches everything in its layer.
        f.filterCondition = conditions.empty() ? nullptr : conditions.data();
        UINT64 id = 0;
        if (const DWORD code = FwpmFilterAdd0(engine, &f, nullptr, &id); code != ERROR_SUCCESS)
            return failure("adding a filter", code);
    }
    return {};
}

} // namespace

// Returns an empty string on success or the reason for the failure. While a block is open a
// further call does nothing, even with another corePath; call close first to change it.
std::string WfpBlock::open(const std::wstring& corePath)
{
    if (m_engine != nullptr)
        return {};
    FWPM_SESSION0 session {};
    // A dynamic session also ends with the process, so the filters do not outlive a crash.
    session.flags = wfp::kDynamicSessionFlag;
    HANDLE engine = nullptr;
    if (const DWORD code = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &engine);
        code != ERROR_SUCCESS)
        return failure("opening the filter engine", code);
    FWP_BYTE_BLOB* appId = nullptr;
    std::string error;
    if (const DWORD code = FwpmGetAppIdFromFileName0(corePath.c_str(), &appId); code != ERROR_SUCCESS)
        error = failure("reading the core's application id", code);
    else if (const DWORD begin = FwpmTransactionBegin0(engine, 0); begin != ERROR_SUCCESS)
        error = failure("beginning the transaction", begin);
    else if (error = addFilters(engine, appId); !error.empty())
        FwpmTransactionAbort0(engine);
    else if (const DWORD commit = FwpmTransactionCommit0(engine); commit != ERROR_SUCCESS)
        error = failure("committing the filters", commit);
    // Reached on every path once the engine is open, as the id may have been read before a later
    // step failed.
    if (appId != nullptr)
        FwpmFreeMemory0(reinterpret_cast<void**>(&appId));
    if (!error.empty()) {
        // m_engine is still null here, so open can be tried again.
        FwpmEngineClose0(engine);
        return error;
    }
    m_engine = engine;
    return {};
}

// The member is cleared before the handle is closed, so a second close does nothing and a later
// open starts afresh.
void WfpBlock::close()
{
    // The session is dynamic: closing its handle removes the sublayer and every filter.
    if (HANDLE engine = std::exchange(m_engine, nullptr))
        FwpmEngineClose0(engine);
}

#endif
