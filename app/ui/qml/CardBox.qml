import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Tarn

// A card's decoration: a faint diagonal white sheen, rounded corners and a thin border
// (accent cyan at 15 % unless a colour is given).
Item {
    id: box
    property color borderColor: Theme.cardBorder
    property bool focused: false

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: Theme.cardRadius
        visible: false
    }

    GE.LinearGradient {
        anchors.fill: parent
        source: shape
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.cardFillStart }
            GradientStop { position: 1.0; color: Theme.cardFillEnd }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: "transparent"
        border.width: box.focused ? 2 : 1
        border.color: box.focused ? Theme.focusRing : box.borderColor
    }
}
