// Building the core configuration from a subscription of 1,000, 10,000 and 100,000 links:
// the builder alone; the whole path of a connect (the build with the bypass, through the
// engine's configuration functions, written to the file); and the rewrites of a finished text,
// which only the previous connect's file gets.
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "engine/control_secret.h"
#include "engine/core_config_functions.h"
#include "engine/rule_sets.h"

#include <QFile>
#include <QTemporaryDir>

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
        std::string config
            = coreconfig::buildConfigFromLinks(links, true, 0, folder, false, coreconfig::newControlSecret());
        benchmark::DoNotOptimize(config);
    }
    state.SetComplexityN(state.range(0));
}

void BuildAndWrite(benchmark::State& state)
{
    const QStringList links = subscription(int(state.range(0)));
    const CoreConfigFunctions functions
        = coreConfigFunctions(RuleSetFolder(QStringLiteral("/nonexistent/rulesets")));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tarn_singbox.json")));
    for (auto _ : state) {
        // As the engine writes it.
        const std::string text = functions.build(links, true, 0, true, coreconfig::newControlSecret());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush())
            state.SkipWithError("cannot write the configuration");
        file.close();
    }
    state.SetComplexityN(state.range(0));
}

void RewriteFinishedText(benchmark::State& state)
{
    const QStringList links = subscription(int(state.range(0)));
    const RuleSetFolder folder(QStringLiteral("/nonexistent/rulesets"));
    const std::string previous
        = coreconfig::buildConfigFromLinks(links, true, 0, folder, false, coreconfig::newControlSecret());
    for (auto _ : state) {
        std::string config = coreconfig::applyBypass(coreconfig::useLocalRuleSets(previous, folder), true);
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
BENCHMARK(BuildAndWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(RewriteFinishedText)->Arg(10000)->Unit(benchmark::kMillisecond);
