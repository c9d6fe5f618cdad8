/*
 * Turns the core's JSON answers about its latency-test group into plain values. Both parsers first
 * need the body to be a JSON object and share one rule for a usable delay, so a reading and a
 * test's count agree on what a result is. Past the outer shape, an odd entry costs only its own
 * value, not the whole answer.
 */
#include "engine/proxies_answer.h"

#include "core/json.h"
#include "core/text.h"

namespace {

// A test's result in milliseconds; 0 and anything not a whole number is no answer.
std::optional<qint64> usableDelay(const Json& delay)
{
    if (!delay.is_number_integer())
        return std::nullopt;
    const auto ms = delay.get<std::int64_t>();
    if (ms <= 0)
        return std::nullopt;
    return qint64(ms);
}

// The newest entry of a member's history: the core keeps the last test only, an empty list
// when it failed.
std::optional<qint64> lastDelay(const Json& member)
{
    if (!member.is_object())
        return std::nullopt;
    const auto history = member.find("history");
    if (history == member.end() || !history->is_array() || history->empty())
        return std::nullopt;
    const Json& last = history->back();
    if (!last.is_object())
        return std::nullopt;
    const auto delay = last.find("delay");
    return delay == last.end() ? std::nullopt : usableDelay(*delay);
}

std::optional<Json> objectOf(const QByteArray& body)
{
    // Encoding the decoded text again hands the parser valid UTF-8 even when the body holds broken
    // bytes.
    const QByteArray utf8 = text::decodeUtf8Lenient(body).toUtf8();
    auto parsed = json::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

std::optional<ProxiesReading> parseProxiesAnswer(const QByteArray& body, std::string_view groupTag)
{
    const auto parsed = objectOf(body);
    if (!parsed)
        return std::nullopt;
    const auto proxies = parsed->find("proxies");
    if (proxies == parsed->end() || !proxies->is_object())
        return std::nullopt;

    ProxiesReading reading;
    const auto group = proxies->find(std::string(groupTag));
    // The answer itself was sound, so this is an empty reading and not nothing, which would mean a
    // malformed body.
    if (group == proxies->end() || !group->is_object())
        return reading;
    const auto all = group->find("all");
    if (all == group->end() || !all->is_array())
        return reading;
    for (const Json& tag : *all) {
        if (!tag.is_string())
            continue;
        const std::string name = tag.get<std::string>();
        const auto member = proxies->find(name);
        // A listed member always gets an entry: with histories [{"delay":120}] and [], the first
        // tag maps to 120 and the second to nothing.
        reading.delayByTag[json::fromStd(name)]
            = member == proxies->end() ? std::nullopt : lastDelay(*member);
    }
    const auto now = group->find("now");
    if (now != group->end() && now->is_string()) {
        const QString tag = json::fromStd(now->get<std::string>());
        // Needs the map filled above: a tag outside the group's own list leaves inUseTag empty.
        if (reading.delayByTag.contains(tag))
            reading.inUseTag = tag;
    }
    return reading;
}

std::optional<int> parseGroupTestAnswer(const QByteArray& body)
{
    const auto parsed = objectOf(body);
    if (!parsed)
        return std::nullopt;
    int usable = 0;
    for (const auto& [tag, delay] : parsed->items()) {
        // {"node-1":85,"node-2":0} counts 1; an empty object gives 0, which differs from nothing.
        if (usableDelay(delay))
            ++usable;
    }
    return usable;
}
