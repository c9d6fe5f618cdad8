import QtQuick
import QtQuick.Layouts
import Tarn

// The body with a usable subscription: power, status, server, balance and the RU switch.
ColumnLayout {
    id: body
    objectName: "mainBody"
    required property HomeController controller
    required property HomeScreenModel screen
    spacing: Theme.cardGap

    PowerButton {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 34
        mode: body.screen.powerMode
        label: body.screen.powerLabel
        onClicked: body.controller.toggle()
    }

    StatusLine {
        Layout.fillWidth: true
        Layout.topMargin: 22
        Layout.bottomMargin: 10
        screen: body.screen
    }

    ServerCard {
        Layout.fillWidth: true
        label: body.screen.selectedLabel
        flag: body.screen.selectedFlag
        name: body.screen.selectedName
        inUse: body.screen.inUseText
        onActivated: body.controller.pickServer()
    }

    BalanceCard {
        Layout.fillWidth: true
        controller: body.controller
        screen: body.screen
    }

    RuDirectCard {
        Layout.fillWidth: true
        controller: body.controller
    }
}
