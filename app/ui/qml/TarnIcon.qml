import QtQuick
import QtQuick.Window
import QtQuick.Layouts

// A line icon drawn at its exact size and colour (see IconProvider).
Image {
    id: icon
    property string name
    property color color
    property int size: 20

    // The bitmap is rendered at the screen's pixel density; the item stays `size` wide, in
    // layouts too (they would otherwise take the bitmap's larger implicit size).
    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    source: name ? "image://icon/" + name + "/" + color.toString().substring(1) : ""
    sourceSize.width: Math.round(size * Screen.devicePixelRatio)
    sourceSize.height: Math.round(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
