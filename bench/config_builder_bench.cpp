// Building the core configuration from a subscription of 1,000, 10,000 and 100,000 links,
// with the local rule-set and bypass rewrites a connect applies after it.
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "engine/rule_sets.h"

#include <benchmark/benchmark.h>

namespace {

QStringList subscription(int count)
{
    QStringList links;
    links.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Mostly reality links, some TLS ones with ALPN, and a few other schemes that are skipped.
        if (i % 10 == 9)
            links.append(QStringLiteral("vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSJ9#VM%1").arg(i));
        else if (i % 10 == 8)
            links.append(
                QStringLiteral("vless://%1-2222-3333-4444-555555555555@tls%1.example.com:8443?security=tls"
                               "&sni=cdn.example.com&alpn=h2,http/1.1&fp=firefox#Сервер %1")
                    .arg(i));
        else
            links.append(QStringLiteral("vless://%1-2222-3333-4444-555555555555@node%1.example.com:443?"
                                        "security=reality&pbk=q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds"
                                        "&sid=0a1b2c3d&fp=chrome&flow=xtls-rprx-vision&type=tcp"
                                        "&sni=www.example.org#Нидерланды %1")
                             .arg(i));
    }
    return links;
}

void BuildConfig(benchmark::State& state)
{
    const QStringList links = subscription(int(state.range(0)));
    const RuleSetFolder folder(QStringLiteral("/nonexistent/rulesets"));
    for (auto _ : state) {
        std::string config = coreconfig::buildConfigFromLinks(links, true, 0, folder);
        benchmark::DoNotOptimize(config);
    }
    state.SetComplexityN(state.range(0));
}

void BuildAndRewrite(benchmark::State& state)
{
    const QStringList links = subscription(int(state.range(0)));
    const RuleSetFolder folder(QStringLiteral("/nonexistent/rulesets"));
    for (auto _ : state) {
        std::string config = coreconfig::buildConfigFromLinks(links, true, 0, folder);
        config = coreconfig::applyBypass(coreconfig::useLocalRuleSets(config, folder), true);
        benchmark::DoNotOptimize(config);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BuildConfig)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BuildAndRewrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
