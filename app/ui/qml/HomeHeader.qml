import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tarn

// Logo, the product title and the menu button, on one row.
RowLayout {
    id: header
    signal menuRequested()
    spacing: 12

    ExactImage {
        source: "qrc:/assets/logo.png"
        size: 44
        Accessible.ignored: true
    }

    Row {
        Layout.fillWidth: true
        Accessible.role: Accessible.Heading
        Accessible.name: Texts.productName
        Text {
            text: Texts.titleFirst
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.Black
            font.letterSpacing: 3
        }
        Text {
            text: Texts.titleSecond
            color: Theme.accent
            font.pixelSize: 22
            font.weight: Font.Black
            font.letterSpacing: 3
        }
    }

    ButtonBase {
        id: menuButton
        objectName: "menuButton"
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: Texts.menu
        T.ToolTip.visible: hovered || visualFocus
        T.ToolTip.delay: 500
        T.ToolTip.text: Texts.menu
        onClicked: header.menuRequested()
        Keys.onReturnPressed: event => { if (!event.isAutoRepeat) header.menuRequested() }
        Keys.onEnterPressed: event => { if (!event.isAutoRepeat) header.menuRequested() }

        background: Rectangle {
            radius: width / 2
            color: Theme.withAlpha(Theme.light, menuButton.down ? 0.14 : menuButton.hovered ? 0.08 : 0)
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
