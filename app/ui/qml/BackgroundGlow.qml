import QtQuick
import Tarn

// The screen's background: a radial glow from above the top edge, violet through navy into
// the page colour.
Rectangle {
    id: glow
    color: Theme.base

    RadialGradientFill {
        anchors.fill: parent
        readonly property real reach: 1.4 * Math.min(glow.width, glow.height)
        verticalOffset: -glow.height / 20 - glow.height / 2
        horizontalRadius: reach
        verticalRadius: reach
        stops: [[0.0, Theme.violet], [0.45, Theme.navy], [1.0, Theme.base]]
    }
}
