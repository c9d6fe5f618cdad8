import QtQuick
import Tarn

// The floating toast above the bottom edge: dark violet, light text, one at a time.
Rectangle {
    id: toast
    objectName: "toast"
    required property Toaster toaster
    property real maxWidth: 480

    width: Math.min(maxWidth, message.implicitWidth + 40)
    height: message.implicitHeight + 28
    radius: 14
    color: Theme.toastBackground
    border.width: 1
    border.color: Theme.withAlpha(Theme.accent, 0.18)
    opacity: toaster.visible ? 1 : 0
    visible: opacity > 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    Behavior on opacity { NumberAnimation { duration: 180 } }

    Connections {
        target: toast.toaster
        function onChanged() {
            if (toast.toaster.visible)
                ScreenReader.alert(toast)
        }
    }

    Text {
        id: message
        anchors.centerIn: parent
        width: Math.min(implicitWidth, toast.maxWidth - 40)
        text: toast.toaster.text
        textFormat: Text.PlainText
        color: Theme.toastText
        font.pixelSize: Theme.fontBody - 1
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
