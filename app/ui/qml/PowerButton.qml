import QtQuick
import Tarn

// The big round power control. It shows the status (fill, ring, symbol, label and glow) and
// reports every tap as `clicked`; the controller decides what a tap means.
ButtonBase {
    id: power
    objectName: "powerButton"
    property int mode: HomeScreenModel.Off // a HomeScreenModel.PowerMode
    property string label
    // 0 → 1 → 0 over 2800 ms while connecting; kept (paused) otherwise, so a new connecting
    // phase takes the glow up where it stood.
    property real pulse: 0
    readonly property bool isOn: mode === HomeScreenModel.On
    readonly property bool connecting: mode === HomeScreenModel.Connecting
    readonly property real glowLevel: connecting ? pulse : isOn ? 0.6 : 0
    readonly property color content: isOn ? Theme.navy : Theme.accent

    implicitWidth: 210
    implicitHeight: 210
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label

    // Holding Enter repeats it: only the first press toggles, or a held key would switch the
    // VPN off again right after it connected.
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) clicked() }

    // Stepped about a dozen times a second rather than at every frame: the glow breathes
    // slowly, and each step redraws the whole window (in software where there is no GPU).
    Timer {
        property real phase: 0 // 0 → 1 over one breath
        interval: 80
        repeat: true
        // Only while connecting and seen: a hidden window costs nothing.
        running: power.connecting && power.Window.window !== null && power.Window.window.visible
                 && power.Window.window.visibility !== Window.Minimized
        onTriggered: {
            phase = (phase + interval / 2800) % 1
            power.pulse = phase < 0.5 ? 2 * phase : 2 - 2 * phase
        }
    }

    background: Item {
        // Outer lilac glow, the same in every state.
        SoftGlow {
            anchors.centerIn: parent
            width: parent.width + 2 * 4
            height: width
            cornerRadius: width / 2 + glowRadius
            glowRadius: 60 * 0.6
            spread: 0.15
            color: Theme.withAlpha(Theme.glowLilac, 0.25)
        }
        // Inner cyan glow that follows the level.
        SoftGlow {
            anchors.centerIn: parent
            width: parent.width + 2 * (2 + 6 * power.glowLevel)
            height: width
            cornerRadius: width / 2 + glowRadius
            glowRadius: (30 + 30 * power.glowLevel) * 0.6
            spread: 0.2
            color: Theme.withAlpha(Theme.glowCyan, 0.15 + 0.45 * power.glowLevel)
        }

        RadialGradientFill {
            anchors.fill: parent
            radius: width / 2
            horizontalRadius: width / 2
            verticalRadius: height / 2
            stops: [[0.0, power.isOn ? Theme.light : Theme.deepViolet],
                    [0.55, power.isOn ? Theme.accent : Theme.mix(Theme.deepViolet, Theme.navy, 0.55)],
                    [1.0, power.isOn ? Theme.blue : Theme.navy]]
        }
        // Ring
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.clear
            border.width: 3
            border.color: power.isOn ? Theme.light : Theme.withAlpha(Theme.accent, 0.7)
        }
        // Pressed and focus feedback
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.light
            opacity: power.down ? 0.10 : power.hovered ? 0.04 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -8
            radius: width / 2
            color: Theme.clear
            border.width: 2
            border.color: Theme.focusRing
            visible: power.visualFocus
        }
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 6
            TarnIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "power"
                size: 72
                color: power.content
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: power.label
                color: power.content
                font.pixelSize: 20
                font.weight: Font.Black
                font.letterSpacing: 4
            }
        }
    }
}
