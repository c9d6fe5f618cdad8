#include "startup/tray_face.h"

#include "ui/tarn_format.h"

#include <QStringList>

namespace {
// Windows cuts a tool-tip at 127 characters: a long server name would push the speed out.
constexpr qsizetype kServerChars = 40;

QString shortened(const QString& name)
{
    return name.size() <= kServerChars ? name : name.left(kServerChars - 1) + QChar(0x2026);
}
} // namespace

TrayFace trayFace(const TrayFacts& facts)
{
    TrayFace face;
    QString statusText = hometext::kStatusOff;
    if (facts.status == status::kConnected) {
        // Until traffic has passed, the icon does not claim more than the window does.
        face.look = facts.checking ? TrayLook::Connecting : TrayLook::On;
        statusText = facts.checking ? hometext::kStatusChecking : hometext::kStatusOn;
        face.powerLabel = hometext::kTrayDisconnect;
        face.powerEnabled = true;
    } else if (facts.status == status::kConnecting) {
        face.look = TrayLook::Connecting;
        statusText = hometext::kStatusConnecting;
        // The user's own connect cannot be cancelled (the button says "wait"); the program's
        // reconnects after a dead tunnel can.
        face.powerLabel = facts.toggling ? hometext::kStatusConnecting : hometext::kTrayCancelConnect;
        face.powerEnabled = true;
    } else if (facts.blocked) {
        face.powerLabel = hometext::kTrayDisconnect;
        face.powerEnabled = true;
    } else {
        face.powerEnabled = facts.canConnect;
    }
    if (facts.blocked && facts.status != status::kConnected)
        statusText = hometext::kStatusBlocked;
    if (facts.toggling)
        face.powerEnabled = false;

    QStringList lines { product::kName + hometext::kTrayStatusSeparator + statusText };
    const bool active = face.look != TrayLook::Off;
    if (active && !facts.server.isEmpty())
        lines << hometext::kTrayServerPrefix + shortened(facts.server);
    if (facts.status == status::kConnected)
        lines << tarnformat::speedLine(facts.speed[0], facts.speed[1]);
    face.toolTip = lines.join(QLatin1Char('\n'));
    return face;
}
