import QtQuick
import Tarn

// The screen's background: a radial glow from above the top edge, violet through navy into
// the page colour. It lies on the window's own page colour and covers it whole: an opaque fill
// under it would change no pixel and cost a software renderer a pipeline of its own (an opaque
// pass with depth writes), compiled anew on every first start.
Item {
    id: glow

    RadialGradientFill {
        anchors.fill: parent
        readonly property real reach: 1.4 * Math.min(glow.width, glow.height)
        verticalOffset: -glow.height / 20 - glow.height / 2
        horizontalRadius: reach
        verticalRadius: reach
        stops: [[0.0, Theme.violet], [0.45, Theme.navy], [1.0, Theme.base]]
    }
}
