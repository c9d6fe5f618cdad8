#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string_view>

// The latency-test group as GET /proxies reports it: its members' last test results and the
// member it uses now.
struct ProxiesReading {
    std::map<QString, std::optional<qint64>> delayByTag; // nothing: the member's test failed
    QString inUseTag; // empty when the group does not name one of its members

    bool operator==(const ProxiesReading&) const = default;
};

// Reads the group `groupTag` from an answer of GET /proxies. A member without a usable last
// result (no history, a delay of 0, a value of another kind) counts as not answering; an
// answer without that group (a single node is the proxy itself) gives an empty reading.
// Nothing when the body is not a JSON object with a "proxies" object.
std::optional<ProxiesReading> parseProxiesAnswer(const QByteArray& body, std::string_view groupTag);

// Reads an answer of the group's test now (GET /group/<tag>/delay): a JSON object of the new
// results by member tag. How many usable results it holds (a delay as lastDelay takes it);
// nothing when the body is not a JSON object.
std::optional<int> parseGroupTestAnswer(const QByteArray& body);
