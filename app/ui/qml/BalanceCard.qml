import QtQuick
import QtQuick.Layouts
import Tarn

// Days left as a pill, the service's note, and the way to top up. A low balance turns the
// card red and its button into the primary one.
TarnCard {
    id: card
    objectName: "balanceCard"
    required property HomeController controller
    required property HomeScreenModel screen
    readonly property bool low: screen.balanceLow

    borderColor: low ? Theme.withAlpha(Theme.danger, 0.4) : Theme.cardBorder

    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: card.screen.subscriptionTitle === "" ? Texts.balance
                : Texts.balance + " · " + card.screen.subscriptionTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: Theme.fontCaption
        }
        Rectangle {
            objectName: "balancePill"
            visible: card.screen.pillText !== ""
            implicitWidth: pill.implicitWidth + 24
            implicitHeight: pill.implicitHeight + 10
            radius: height / 2
            readonly property color tint: card.low ? Theme.danger : Theme.success
            color: Theme.withAlpha(tint, 0.14)
            border.width: 1
            border.color: Theme.withAlpha(tint, 0.35)
            Text {
                id: pill
                anchors.centerIn: parent
                text: card.screen.pillText
                textFormat: Text.PlainText
                color: parent.tint
                font.pixelSize: Theme.fontSmall
                font.weight: Font.Bold
            }
        }
    }

    Text {
        objectName: "trafficLine"
        Layout.fillWidth: true
        visible: text !== ""
        text: card.screen.trafficText
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: Theme.fontBody - 1
    }

    Text {
        objectName: "balanceNote"
        Layout.fillWidth: true
        visible: text !== ""
        text: card.screen.balanceNote
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: Theme.fontBody - 1
        wrapMode: Text.Wrap
        lineHeight: 1.2
    }

    TarnButton {
        objectName: "topUpButton"
        Layout.topMargin: 2
        text: Texts.topUpInBot
        iconName: "wallet"
        primary: card.low
        onClicked: card.controller.openBot()
    }
}
