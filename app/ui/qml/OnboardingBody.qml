import QtQuick
import QtQuick.Layouts
import Tarn

// The body without a subscription: what it is and the two ways to add one.
ColumnLayout {
    id: body
    objectName: "onboardingBody"
    required property HomeController controller
    spacing: Theme.cardGap

    Image {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 18
        Layout.preferredWidth: 150
        Layout.preferredHeight: 150
        source: "qrc:/assets/icon/logo_mark.png"
        sourceSize: Qt.size(512, 512)
        mipmap: true
        smooth: true
        Accessible.ignored: true
    }

    TarnCard {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: "Добавьте подписку"
            color: Theme.text
            font.pixelSize: Theme.fontHeading
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
        }
        Text {
            Layout.fillWidth: true
            text: "Подписка — это ваша ссылка на серверы TARN VPN. Её выдаёт бот @Tarn_vpn_bot: там же баланс и оплата.\n\nВ боте нажмите «Подключить в приложении» — TARN VPN откроется и всё добавит сам. Или скопируйте ссылку и вставьте здесь."
            color: Theme.muted
            font.pixelSize: Theme.fontBody - 1
            wrapMode: Text.Wrap
            lineHeight: 1.2
        }
        TarnButton {
            Layout.topMargin: 4
            text: "Получить в боте"
            iconName: "send"
            primary: true
            handler: body.controller.openBot
        }
        TarnButton {
            objectName: "pasteButton"
            text: body.controller.importing ? "Добавляю…" : "Вставить ссылку из буфера"
            iconName: "clipboard"
            handler: body.controller.importing ? null : body.controller.pasteFromClipboard
        }
    }
}
