import QtQuick
import QtQuick.Layouts
import Tarn

// The chosen server; a tap anywhere opens the picker.
ButtonBase {
    id: card
    objectName: "serverCard"
    property string label
    // The label as shown: a leading flag beside the rest of it.
    property string flag
    property string name: label
    // The server the automatic choice uses now; empty when unknown.
    property string inUse
    signal activated()

    padding: 18
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: Texts.serverNamed + label
    onClicked: activated()
    // A held key repeats; one press is one activation.
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) activated() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) activated() }

    background: Item {
        CardBox {
            anchors.fill: parent
            focused: card.visualFocus
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.cardRadius
            color: Theme.light
            opacity: card.down ? 0.08 : card.hovered ? 0.03 : 0
        }
    }

    contentItem: RowLayout {
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 12
            color: Theme.withAlpha(Theme.accent, 0.10)
            TarnIcon {
                anchors.centerIn: parent
                name: "globe"
                color: Theme.accent
                size: 22
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: Texts.server
                color: Theme.muted
                font.pixelSize: Theme.fontCaption
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 7
                FlagMark {
                    flag: card.flag
                    beside: nameText
                }
                Text {
                    id: nameText
                    objectName: "flaggedName"
                    Layout.fillWidth: true
                    text: card.flag !== "" ? card.name : card.label
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.fontBody + 1
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
            }
            Text {
                objectName: "serverInUse"
                Layout.fillWidth: true
                visible: text !== ""
                text: card.inUse
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: Theme.fontSmall
                elide: Text.ElideRight
            }
        }
        TarnIcon {
            name: "chevron"
            color: Theme.muted
            size: 20
        }
    }
}
