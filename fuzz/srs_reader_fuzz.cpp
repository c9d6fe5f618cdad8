// The tests' independent reader of binary rule-set files, on any bytes: a file it cannot read
// is refused with an error, never with a crash, a hang or a runaway allocation. The first byte
// picks whole files (zlib inside) or bare payloads, which mutate far better.
#include "fuzz_check.h"
#include "srs_reader.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const srsread::Bytes bytes(data + 1, data + size);
    try {
        const srsread::RuleSet set
            = data[0] & 1 ? srsread::parsePayload(bytes, 1 + (data[0] >> 1) % 3) : srsread::read(bytes);
        for (const char* host : { "ru", "www.ya.ru", "example.xn--p1ai", "a.b.c.d.e", "" })
            set.matchesHost(host);
        for (const char* address : { "10.1.2.3", "::1", "2a00:1450::1" })
            set.matchesIp(address);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
