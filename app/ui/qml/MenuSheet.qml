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
            subtitle: modelData.subtitle ?? ""
            titleColor: modelData.danger ? Theme.danger : Theme.text
            Accessible.role: modelData.on !== undefined ? Accessible.CheckBox : Accessible.MenuItem
            Accessible.checkable: modelData.on !== undefined
            Accessible.checked: modelData.on === true
            onClicked: sheet.host.choose(modelData.key) // qmllint disable unqualified

            TarnIcon {
                anchors.centerIn: parent
                name: entry.modelData.icon
                color: entry.modelData.danger ? Theme.danger : Theme.accent
                size: 22
            }

            // A switch's entry shows its position; a tap on either chooses the entry.
            showsTrailing: modelData.on !== undefined
            trailing: TarnSwitch {
                on: entry.modelData.on === true
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                onChangeRequested: sheet.host.choose(entry.modelData.key) // qmllint disable unqualified
            }
        }
    }
}
