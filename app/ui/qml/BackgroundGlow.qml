import QtQuick
import Tarn

// The screen's background: a radial glow from above the top edge, violet through navy into
// the page colour. It lies on the window's own page colour and fades into it, clear at its
// last stop: the same picture as fading into an opaque page colour (the gradient blends
// premultiplied; rounding moves a pixel by a level or two), and what lies beyond its ellipse
// is not drawn at all. An opaque fill under it would change
// no pixel and cost a software renderer a pipeline of its own (an opaque pass with depth
// writes), compiled anew on every first start; the clear rows below the ellipse it would
// blend again on every frame an animation draws.
Item {
    id: glow

    RadialGradientFill {
        anchors.fill: parent
        readonly property real reach: 1.4 * Math.min(glow.width, glow.height)
        verticalOffset: -glow.height / 20 - glow.height / 2
        horizontalRadius: reach
        verticalRadius: reach
        stops: [[0.0, Theme.violet], [0.45, Theme.navy], [1.0, Theme.clear]]
    }
}
