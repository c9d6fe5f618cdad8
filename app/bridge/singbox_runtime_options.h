#pragma once

#include "core/channel_value.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// What the native core plug-in is told when it is initialised. The program only ever sends
// these defaults.
struct SingboxRuntimeOptions {
    std::optional<QString> workingDirectory;
    std::optional<QString> binaryPath;
    bool autoExtractAndroidBinaryFromAssets = false;
    std::vector<std::pair<QString, QString>> androidBinaryAssetByAbi;
    std::optional<QString> androidFallbackBinaryAssetPath;
    QString logLevel = QStringLiteral("info");
    QString tunInterfaceName = QStringLiteral("sb-tun");
    QString tunInet4Address = QStringLiteral("172.19.0.1/30");
    qint64 statsEmitIntervalMs = 1500;
    bool enableVerboseLogs = false;

    // One entry per field, keyed by its name, in field order; empty fields are sent as null.
    ChannelValue::Map toMap() const;
};
