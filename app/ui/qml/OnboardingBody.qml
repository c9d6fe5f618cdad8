import QtQuick
import QtQuick.Layouts
import Tarn

// The body without a subscription: what it is and the two ways to add one.
ColumnLayout {
    id: body
    objectName: "onboardingBody"
    required property HomeController controller
    spacing: Theme.cardGap

    ExactImage {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 18
        source: "qrc:/assets/icon/logo_mark.png"
        size: 150
        Accessible.ignored: true
    }

    TarnCard {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: Texts.onboardingHeading
            color: Theme.text
            font.pixelSize: Theme.fontHeading
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
        }
        Text {
            Layout.fillWidth: true
            text: Texts.onboardingText
            color: Theme.muted
            font.pixelSize: Theme.fontBody - 1
            wrapMode: Text.Wrap
            lineHeight: 1.2
        }
        TarnButton {
            Layout.topMargin: 4
            text: Texts.getInBot
            iconName: "send"
            primary: true
            onClicked: body.controller.openBot()
        }
        TarnButton {
            objectName: "pasteButton"
            text: body.controller.importing ? Texts.adding : Texts.pasteLink
            iconName: "clipboard"
            enabled: !body.controller.importing
            busy: body.controller.importing
            onClicked: body.controller.pasteFromClipboard()
        }
    }
}
