import QtQuick
import QtQuick.Window

// A line icon drawn at its exact size and colour (see IconProvider).
Image {
    id: icon
    property string name
    property color color
    property int size: 20

    width: size
    height: size
    source: name ? "image://icon/" + name + "/" + color.toString().substring(1) : ""
    sourceSize: Qt.size(size * Screen.devicePixelRatio, size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
