import QtQuick
import QtQuick.Layouts

// A name's leading flag, set at the start of the name's first line: the emoji font draws a flag
// smaller than a capital of the same size, so it is set larger, as tall as the name's capitals
// and level with them.
Text {
    id: mark
    objectName: "nameFlag"
    required property string flag
    required property Text beside

    Layout.alignment: Qt.AlignTop
    Layout.topMargin: Math.round(font.pixelSize * 0.12)
    visible: flag !== ""
    text: flag
    textFormat: Text.PlainText
    font.pixelSize: Math.round(beside.font.pixelSize * 1.1)
    Accessible.ignored: true
}
