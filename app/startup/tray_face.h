#pragma once

#include "core/product.h"
#include "model/connection_values.h"
#include "startup/tray_icon_service.h"
#include "ui/home_texts.h"

#include <QString>

// What the tray is told of the connection.
struct TrayFacts {
    QString status = status::kDisconnected;
    bool checking = false; // connected, no live probe yet
    SpeedPair speed { 0, 0 };
    QString server; // as the user knows it: the chosen one, or the one in use under auto
    // From off, the power entry connects only where the window would offer the power button.
    bool canConnect = false;
    // A press of the power button (or of the entry) is still being carried out: a second one
    // would be turned away, so the entry is greyed out meanwhile.
    bool toggling = false;
    // The kill switch holds the network for the user's on: the entry is the off, as the button is.
    bool blocked = false;
};

// The tray's icon, tool-tip and power entry for those facts. The entry names what choosing it
// does now, which is what the power button would do.
struct TrayFace {
    TrayLook look = TrayLook::Off;
    QString toolTip = product::kName;
    QString powerLabel = hometext::kTrayConnect;
    bool powerEnabled = false;

    bool operator==(const TrayFace&) const = default;
};

TrayFace trayFace(const TrayFacts& facts);
