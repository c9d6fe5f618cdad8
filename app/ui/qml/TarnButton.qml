import QtQuick
import QtQuick.Layouts
import Tarn

// The shared button: the gradient primary style or the quiet outlined one. Disabled it
// looks the same but gives no highlight and does nothing; busy, a turning mark takes the
// icon's place.
ButtonBase {
    id: button
    property bool primary: false
    property string iconName
    property bool busy: false
    readonly property color contentColor: primary ? Theme.base : Theme.text

    Layout.fillWidth: true
    implicitHeight: Math.max(52, label.implicitHeight + 2 * Theme.buttonPadding)
    padding: Theme.buttonPadding
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text

    // A held key repeats: only its first press acts.
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) clicked() }

    background: Item {
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: Theme.buttonRadius
            color: button.primary ? Theme.light : Theme.buttonFill
            border.width: button.primary ? 0 : 1
            border.color: Theme.buttonBorder
        }
        LinearGradientFill {
            anchors.fill: parent
            visible: button.primary
            radius: Theme.buttonRadius
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            stops: [[0.0, Theme.light], [0.45, Theme.accent], [1.0, Theme.blue]]
        }
        // The touch highlight, clipped to the rounded shape by sharing it.
        Rectangle {
            anchors.fill: parent
            radius: Theme.buttonRadius
            color: button.primary ? Theme.base : Theme.light
            opacity: !button.enabled ? 0 : button.down ? 0.14 : button.hovered ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: Theme.buttonRadius + 3
            color: Theme.clear
            border.width: 2
            border.color: Theme.focusRing
            visible: button.visualFocus
        }
    }

    contentItem: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Item {
            implicitWidth: 20
            implicitHeight: 20
            visible: button.iconName !== "" || button.busy
            TarnIcon {
                name: button.iconName
                color: button.contentColor
                size: 20
                visible: !button.busy
            }
            TarnIcon {
                id: busyMark
                objectName: "busyMark"
                name: "progress"
                color: button.contentColor
                size: 20
                visible: button.busy
                // Stepped twelve times a turn rather than at every frame, as the power button's
                // glow is: each step redraws the window, in software where there is no GPU.
                Timer {
                    interval: 80
                    repeat: true
                    running: button.busy
                    onTriggered: busyMark.rotation = (busyMark.rotation + 30) % 360
                }
            }
        }
        Text {
            id: label
            text: button.text
            color: button.contentColor
            font.pixelSize: Theme.fontButton
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.maximumWidth: button.availableWidth - 28
        }
        Item { Layout.fillWidth: true }
    }
}
