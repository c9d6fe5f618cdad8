import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarn

// Logo, the product title and the menu button, on one row.
RowLayout {
    id: header
    signal menuRequested()
    spacing: 12

    Image {
        source: "qrc:/assets/logo.png"
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        sourceSize: Qt.size(176, 176)
        mipmap: true
        smooth: true
        Accessible.ignored: true
    }

    Row {
        Layout.fillWidth: true
        Accessible.role: Accessible.Heading
        Accessible.name: "TARN VPN"
        Text {
            text: "TARN"
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.Black
            font.letterSpacing: 3
        }
        Text {
            text: " VPN"
            color: Theme.accent
            font.pixelSize: 22
            font.weight: Font.Black
            font.letterSpacing: 3
        }
    }

    AbstractButton {
        id: menuButton
        objectName: "menuButton"
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: "Меню"
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 500
        ToolTip.text: "Меню"
        onClicked: header.menuRequested()
        Keys.onReturnPressed: event => { if (!event.isAutoRepeat) header.menuRequested() }
        Keys.onEnterPressed: event => { if (!event.isAutoRepeat) header.menuRequested() }

        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(1, 1, 1, menuButton.down ? 0.14 : menuButton.hovered ? 0.08 : 0)
            border.width: menuButton.visualFocus ? 2 : 0
            border.color: Theme.focusRing
        }
        contentItem: Item {
            TarnIcon {
                anchors.centerIn: parent
                name: "dots"
                color: Theme.text
                size: 22
            }
        }
    }
}
