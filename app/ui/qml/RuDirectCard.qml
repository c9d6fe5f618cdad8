import QtQuick
import QtQuick.Layouts
import Tarn

// Russian sites and banks outside the tunnel; usable in every status.
TarnCard {
    id: card
    objectName: "ruDirectCard"
    required property HomeController controller

    RowLayout {
        Layout.fillWidth: true
        spacing: 14
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: Texts.ruDirectTitle
                color: Theme.text
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: Texts.ruDirectText
                color: Theme.muted
                font.pixelSize: Theme.fontSmall - 0.5
                wrapMode: Text.Wrap
                lineHeight: 1.15
            }
        }
        TarnSwitch {
            Layout.alignment: Qt.AlignTop
            Accessible.name: Texts.ruDirectTitle
            on: card.controller.ruDirect
            onChangeRequested: value => card.controller.setRuDirect(value)
        }
    }
}
