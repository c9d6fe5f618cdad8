import QtQuick
import Tarn

// A card's decoration: a faint diagonal white sheen, rounded corners and a thin border
// (accent cyan at 15 % unless a colour is given).
Item {
    id: box
    property color borderColor: Theme.cardBorder
    property bool focused: false

    LinearGradientFill {
        anchors.fill: parent
        radius: Theme.cardRadius
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        stops: [[0.0, Theme.cardFillStart], [1.0, Theme.cardFillEnd]]
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: Theme.clear
        border.width: box.focused ? 2 : 1
        border.color: box.focused ? Theme.focusRing : box.borderColor
    }
}
