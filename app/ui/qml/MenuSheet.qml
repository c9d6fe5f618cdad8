import QtQuick
import Tarn

// The menu; its entries depend on whether a subscription exists when it opens.
TarnSheet {
    id: sheet
    objectName: "menuSheet"
    name: "menu"
    heading: Texts.menu

    Repeater {
        model: sheet.host.menuEntries
        // The sheet's id inside the delegate: see the note in HomeScreen.qml.
        delegate: SheetEntry {
            id: entry
            required property var modelData
            title: modelData.text
            titleColor: modelData.danger ? Theme.danger : Theme.text
            onClicked: sheet.host.choose(modelData.key) // qmllint disable unqualified

            TarnIcon {
                anchors.centerIn: parent
                name: entry.modelData.icon
                color: entry.modelData.danger ? Theme.danger : Theme.accent
                size: 22
            }
        }
    }
}
