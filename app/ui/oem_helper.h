#pragma once

#include "core/channel_registry.h"

#include <QCoroTask>

// Asks the phone side of the program, over the channel "tarn/oem", to open the battery or
// autostart settings, and whether the phone's maker is known to kill background apps. The
// desktop answers nothing on that channel, so there every call completes quietly and the
// maker check answers false.
class OemHelper {
public:
    static const QString kChannel; // "tarn/oem"

    explicit OemHelper(ChannelRegistry& channels);

    QCoro::Task<> openBattery();
    QCoro::Task<> openAutostart();
    QCoro::Task<bool> isAggressiveOem();

    // True when the maker's name contains one of the known names (lower case, case kept).
    static bool isAggressiveMaker(const QString& maker);

private:
    QCoro::Task<> callQuietly(QString method);

    MethodChannel m_channel;
};
