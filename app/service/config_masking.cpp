/*
 * Masks a configuration in two steps and scrubs the same values from other text. The tags of the
 * DNS servers are collected first, then a recursive walk replaces secret texts in place and
 * gathers the originals. That list goes back to the caller, who can pass it to withoutSecrets for
 * the log files.
 */
#include "service/config_masking.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace {

// Members whose every text value is a secret, wherever they stand.
constexpr std::array<std::string_view, 7> kSecretMembers {
    "uuid",
    "short_id",
    "public_key",
    "private_key",
    "password",
    "secret",
    "server_name",
};

constexpr std::size_t kShortestScrubbed = 4;

bool isSecretMember(std::string_view key)
{
    return std::find(kSecretMembers.begin(), kSecretMembers.end(), key) != kSecretMembers.end();
}

// "server" names a DNS server by its tag in the DNS rules and a host everywhere else.
std::set<std::string> dnsServerTags(const Json& configuration)
{
    // A configuration without a dns object or a servers array gives an empty set, and every
    // non-empty "server" text then counts as a host.
    std::set<std::string> tags;
    const auto dns = configuration.find("dns");
    if (dns == configuration.end() || !dns->is_object())
        return tags;
    const auto servers = dns->find("servers");
    if (servers == dns->end() || !servers->is_array())
        return tags;
    for (const Json& server : *servers) {
        if (server.is_object() && server.contains("tag") && server["tag"].is_string())
            tags.insert(server["tag"].get<std::string>());
    }
    return tags;
}

class Masker {
public:
    explicit Masker(std::set<std::string> dnsTags)
        : m_dnsTags(std::move(dnsTags))
    {
    }

    void walk(Json& value)
    {
        if (value.is_array()) {
            for (Json& item : value)
                walk(item);
            return;
        }
        if (!value.is_object())
            return;
        for (auto& [key, member] : value.items()) {
            // A text that stays goes to walk too, which returns at once for anything but an array
            // or object.
            if (member.is_string() && shouldMask(key, member.get<std::string>()))
                mask(member);
            else
                walk(member);
        }
    }

    QStringList takeSecrets() { return std::move(m_secrets); }

private:
    bool shouldMask(std::string_view key, const std::string& text) const
    {
        if (text.empty())
            return false;
        if (isSecretMember(key))
            return true;
        return key == "server" && !m_dnsTags.contains(text);
    }

    void mask(Json& member)
    {
        const QString secret = json::fromStd(member.get<std::string>());
        // The original must be noted before the member is overwritten; a value used in several
        // places is listed once.
        if (!m_secrets.contains(secret))
            m_secrets.append(secret);
        member = kMaskedValue;
    }

    std::set<std::string> m_dnsTags;
    QStringList m_secrets;
};

} // namespace

MaskedConfiguration maskConfiguration(Json configuration)
{
    // The tags have to be known before the walk, since a DNS rule may come up before the servers
    // it names.
    Masker masker(dnsServerTags(configuration));
    masker.walk(configuration);
    return { std::move(configuration), masker.takeSecrets() };
}

QByteArray withoutSecrets(QByteArray text, const QStringList& secrets)
{
    QStringList longestFirst = secrets;
    // A secret inside a longer one (an address inside a host name) must not leave the rest.
    std::sort(longestFirst.begin(), longestFirst.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : longestFirst) {
        const QByteArray bytes = secret.toUtf8();
        if (std::size_t(bytes.size()) >= kShortestScrubbed)
            text.replace(bytes, kMaskedValue);
    }
    return text;
}
