#pragma once

#include <QString>

#include <optional>

// The core's version as major.minor.patch.
struct CoreSemver {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    bool operator==(const CoreSemver&) const = default;
};

// The first "a.b" or "a.b.c" anywhere in the trimmed text (patch 0 when absent); nothing for
// an empty or missing text, no match, or numbers that do not fit.
std::optional<CoreSemver> tryParseCoreSemver(const std::optional<QString>& text);

// What the running core can do, by its version. Nothing in the program asks it yet; it only
// records the version that was read when the bridge came up.
struct CoreCapabilityMatrix {
    std::optional<CoreSemver> version;
};
