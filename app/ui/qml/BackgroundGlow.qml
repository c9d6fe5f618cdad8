import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Tarn

// The screen's background: a radial glow from above the top edge, violet through navy into
// the page colour.
Rectangle {
    id: glow
    color: Theme.base

    GE.RadialGradient {
        anchors.fill: parent
        readonly property real radius: 1.4 * Math.min(glow.width, glow.height)
        horizontalOffset: 0
        verticalOffset: -glow.height / 20 - glow.height / 2
        horizontalRadius: radius
        verticalRadius: radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.violet }
            GradientStop { position: 0.45; color: Theme.navy }
            GradientStop { position: 1.0; color: Theme.base }
        }
    }
}
