/*
 * Makes speed pairs as new shared constants, except for the zero pair, which is built on first use
 * and kept.
 */
#include "model/connection_values.h"

const Speed& zeroSpeed()
{
    static const Speed zero = std::make_shared<const SpeedPair>(SpeedPair { 0, 0 });
    return zero;
}

Speed makeSpeed(qint64 download, qint64 upload)
{
    return std::make_shared<const SpeedPair>(SpeedPair { download, upload });
}
