import QtQuick
import QtQuick.Layouts
import Tarn

// The menu; its entries depend on whether a subscription exists when it opens.
TarnSheet {
    id: sheet
    objectName: "menuSheet"
    name: "menu"

    Repeater {
        model: sheet.host.menuEntries
        delegate: SheetEntry {
            required property var modelData
            title: modelData.text
            titleColor: modelData.danger ? Theme.danger : Theme.text
            onClicked: sheet.host.choose(modelData.key)

            TarnIcon {
                anchors.centerIn: parent
                name: modelData.icon
                color: modelData.danger ? Theme.danger : Theme.accent
                size: 22
            }
        }
    }
}
