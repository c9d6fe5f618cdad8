import QtQuick
import QtQuick.Layouts
import Tarn

// A server's last latency: a dot of one of three colours and the number, "—" without an
// answer, the reading's age under it once it is old. Dimmed while no core runs.
ColumnLayout {
    id: mark
    objectName: "latencyMark"
    property string text
    property int level // 0 none, 1 fast, 2 fair, 3 slow
    property string age
    property bool old
    readonly property color tint: level === 1 ? Theme.success : level === 2 ? Theme.fair
                                : level === 3 ? Theme.danger : Theme.muted

    visible: text !== ""
    spacing: 1
    opacity: old ? 0.6 : 1

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 6
        Rectangle {
            visible: mark.level > 0
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: mark.tint
        }
        Text {
            text: mark.text
            textFormat: Text.PlainText
            color: mark.tint
            font.pixelSize: Theme.fontSmall
            font.weight: Font.DemiBold
        }
    }
    Text {
        Layout.alignment: Qt.AlignRight
        visible: mark.age !== ""
        text: mark.age
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: Theme.fontSmall - 1
    }
}
