import QtQuick
import Tarn

// The theme's switch. Its position always follows `on`; a tap only asks for a change.
ButtonBase {
    id: control
    property bool on
    signal changeRequested(bool value)

    implicitWidth: 52
    implicitHeight: 32
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: on

    onClicked: changeRequested(!on)
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) changeRequested(!on) }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) changeRequested(!on) }

    background: Rectangle {
        radius: height / 2
        color: control.on ? Theme.switchTrackOn : Theme.switchTrackOff
        border.width: control.visualFocus ? 2 : (control.on ? 0 : 1)
        border.color: control.visualFocus ? Theme.text : Theme.switchBorderOff
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            width: control.on ? 24 : 18
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.on ? parent.width - width - 4 : 7
            color: control.on ? Theme.switchThumbOn : Theme.switchThumbOff
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on width { NumberAnimation { duration: 150 } }
        }
    }
    contentItem: Item {}
}
