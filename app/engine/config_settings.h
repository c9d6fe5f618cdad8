#pragma once

#include <algorithm>
#include <array>
#include <string_view>

// The values of the core configuration that are ours to choose: the remote resolver, the
// latency-test URL and the three domain lists (domain suffixes, lower case).
namespace configsettings {

// A public resolver, asked in plain DNS through the tunnel.
inline constexpr char kRemoteResolver[] = "1.1.1.1";

// Plain HTTP on purpose: the group measures the whole path, not a TLS handshake. Answers 204.
inline constexpr char kLatencyTestUrl[] = "http://www.gstatic.com/generate_204";

// Always resolved remotely and always sent through the tunnel.
inline constexpr std::array<std::string_view, 25> kProxiedDomains {
    // a 3D printer maker's cloud and its model site
    "bambulab.com",
    "makerworld.com",
    // two AI assistant vendors
    "openai.com",
    "chatgpt.com",
    "oaistatic.com",
    "oaiusercontent.com",
    "anthropic.com",
    "claude.ai",
    "claude.com",
    "claudeusercontent.com",
    // two social networks
    "instagram.com",
    "cdninstagram.com",
    "ig.me",
    "x.com",
    "twitter.com",
    "twimg.com",
    "t.co",
    // a voice and text chat service
    "discord.com",
    "discord.gg",
    "discordapp.com",
    "discordapp.net",
    // a code hosting service
    "github.com",
    "githubusercontent.com",
    "githubassets.com",
    // our own web site
    "tarnvpn.com",
};

// Always resolved by the system resolver and reached directly: model downloads are large and
// their hosts are not blocked.
inline constexpr std::array<std::string_view, 3> kDirectDomains {
    // the object storage the model registry serves its files from
    "r2.cloudflarestorage.com",
    // a registry of locally run language models
    "ollama.com",
    "ollama.ai",
};

// With Russian-direct on: the Russian top-level domains and services that refuse or slow
// down foreign addresses.
inline constexpr std::array<std::string_view, 26> kRussianDirectDomains {
    "ru",
    "su",
    "xn--p1ai",
    // state services
    "gosuslugi.ru",
    "nalog.gov.ru",
    "mos.ru",
    // banks
    "sberbank.ru",
    "tbank.ru",
    "vtb.ru",
    "alfabank.ru",
    "gazprombank.ru",
    "raiffeisen.ru",
    "sovcombank.ru",
    // payment systems
    "nspk.ru",
    "yoomoney.ru",
    // marketplaces
    "ozon.ru",
    "wildberries.ru",
    "avito.ru",
    // the search engine's static and content hosts
    "yastatic.net",
    "yandex.net",
    // social networks and mail
    "vk.com",
    "userapi.com",
    "vk.me",
    "mail.ru",
    "ok.ru",
    "mycdn.me",
};

// A list declared longer than its entries would hold empty ones.
static_assert(std::ranges::none_of(kProxiedDomains, &std::string_view::empty));
static_assert(std::ranges::none_of(kDirectDomains, &std::string_view::empty));
static_assert(std::ranges::none_of(kRussianDirectDomains, &std::string_view::empty));

} // namespace configsettings
