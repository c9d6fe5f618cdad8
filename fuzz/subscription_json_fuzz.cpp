// The stored subscription record: any text read back from the preferences store.
// Reading never throws; a record that reads writes back to text that reads as the same record.
#include "fuzz_check.h"
#include "subscriptions/tarn_subscription.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed)
        return 0;
    const auto sub = TarnSubscription::fromJson(*parsed);
    if (!sub)
        return 0;
    const auto stored = json::parse(json::compact(sub->toJson()));
    FUZZ_CHECK(stored.has_value());
    const auto back = TarnSubscription::fromJson(*stored);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == *sub);
    sub->usable();
    sub->balanceOver();
    return 0;
}
