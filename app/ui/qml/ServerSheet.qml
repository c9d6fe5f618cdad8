import QtQuick
import Tarn

// The server picker: automatic choice first, then every usable server in list order.
TarnSheet {
    id: sheet
    objectName: "serverSheet"
    required property HomeScreenModel screen
    name: "servers"
    heading: Texts.pickServer

    Repeater {
        model: sheet.screen.servers
        // The sheet's id inside the delegate: see the note in HomeScreen.qml.
        delegate: SheetEntry {
            id: entry
            required property var modelData
            title: modelData.title
            flag: modelData.flag
            name: modelData.name
            subtitle: modelData.subtitle
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: modelData.selected
            onClicked: sheet.host.choose(modelData.value) // qmllint disable unqualified
            showsTrailing: modelData.latency !== ""
            trailing: LatencyMark {
                text: entry.modelData.latency
                level: entry.modelData.latencyLevel
                age: entry.modelData.latencyAge
                old: entry.modelData.latencyOld
            }

            // The radio mark: filled cyan on the selected entry, an empty muted ring otherwise.
            Rectangle {
                anchors.centerIn: parent
                width: 22
                height: 22
                radius: 11
                color: Theme.clear
                border.width: 2
                border.color: entry.modelData.selected ? Theme.accent : Theme.muted
                Rectangle {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 6
                    color: Theme.accent
                    visible: entry.modelData.selected
                }
            }
        }
    }
}
