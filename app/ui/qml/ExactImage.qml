import QtQuick
import QtQuick.Window
import QtQuick.Layouts

// A bitmap decoded at the very size it is shown at, at the screen's pixel density: it is drawn
// unscaled, so it needs no mipmaps (a software renderer builds those anew on every start, which
// cost more than the rest of the first frame). The item stays `size` wide, in layouts too (they
// would otherwise take the bitmap's larger implicit size).
Image {
    property int size: 20

    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    sourceSize.width: Math.round(size * Screen.devicePixelRatio)
    sourceSize.height: Math.round(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
