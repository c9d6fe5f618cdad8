import QtQuick
import QtQuick.Layouts
import Tarn

// "Подключено" with the speeds, "Подключение…" or "Отключено", coloured by status; in red that
// the internet is blocked while the kill switch holds it.
ColumnLayout {
    id: line
    objectName: "statusLine"
    required property HomeScreenModel screen
    readonly property bool on: screen.powerMode === HomeScreenModel.On
    spacing: 6

    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: line.screen.statusText
        // Until the first request has gone through, connected is not yet green.
        color: line.screen.blocked ? Theme.danger
             : line.on && !line.screen.checking ? Theme.success
             : line.on || line.screen.powerMode === HomeScreenModel.Connecting ? Theme.accent : Theme.muted
        font.pixelSize: Theme.fontTitle
        font.weight: line.on ? Font.Bold : Font.Medium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Its line is kept while not connected, so the cards below stay where they are when the
    // speeds appear.
    Text {
        objectName: "speedLine"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        opacity: line.on ? 1 : 0
        Accessible.ignored: !line.on
        text: line.screen.speedText
        color: Theme.muted
        font.pixelSize: Theme.fontSmall
    }
}
