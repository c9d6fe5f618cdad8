#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QStringList>

// The core configuration with everything that identifies the user's servers or account put out
// of sight, for logs the user sends to support: user ids, reality keys and short ids, passwords,
// the control interface's secret, server addresses and the names servers present themselves by.
struct MaskedConfiguration {
    Json configuration;
    // The values taken out, so the same values can be taken out of the log files too.
    QStringList secrets;
};

inline constexpr char kMaskedValue[] = "***";

MaskedConfiguration maskConfiguration(Json configuration);

// The text with every secret of at least four characters replaced by kMaskedValue; shorter
// ones would also hit unrelated digits of times and counters.
QByteArray withoutSecrets(QByteArray text, const QStringList& secrets);
