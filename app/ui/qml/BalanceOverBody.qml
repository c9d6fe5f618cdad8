import QtQuick
import QtQuick.Layouts
import Tarn

// The body once the balance has run out: how to top up, and a re-check after paying.
ColumnLayout {
    id: body
    objectName: "balanceOverBody"
    required property HomeController controller
    spacing: Theme.cardGap

    Item { Layout.fillHeight: true }

    // The product's mark where the power button stood, as on the onboarding body: the
    // window keeps its shape while the service is paused.
    ExactImage {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 18
        source: "qrc:/assets/icon/logo_mark.png"
        size: 150
        opacity: 0.85
        Accessible.ignored: true
    }

    TarnCard {
        Layout.fillWidth: true
        Layout.topMargin: 4
        borderColor: Theme.withAlpha(Theme.danger, 0.45)
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: Texts.balanceOverHeading
            color: Theme.text
            font.pixelSize: Theme.fontHeading + 2
            font.weight: Font.Black
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
        }
        Text {
            Layout.fillWidth: true
            text: Texts.balanceOverText
            color: Theme.muted
            font.pixelSize: Theme.fontBody
            wrapMode: Text.Wrap
            lineHeight: 1.2
        }
        TarnButton {
            Layout.topMargin: 4
            text: Texts.topUpBalanceInBot
            iconName: "wallet"
            primary: true
            onClicked: body.controller.openBot()
        }
        TarnButton {
            text: Texts.toppedUpRecheck
            iconName: "refresh"
            onClicked: body.controller.recheckTopUp()
        }
    }

    Item { Layout.fillHeight: true }
}
