pragma Singleton
import QtQuick

// The program's one dark look: the palette by meaning and the measures of the shared
// controls. Nothing else in the screens names a colour.
QtObject {
    // Palette
    readonly property color accent: "#9FF0FF"      // primary: icons, connecting, selection, switch on
    readonly property color muted: "#9AA6D6"       // captions, disconnected, unselected
    readonly property color success: "#5CF2C4"     // connected, a healthy balance
    readonly property color danger: "#FF5A7A"      // errors, a low or spent balance, deleting
    readonly property color fair: "#FFC857"        // a server of middling latency
    readonly property color text: "#EEF6FF"        // ordinary text, secondary buttons
    readonly property color base: "#0B0A2A"        // page background, primary button content
    readonly property color surface: "#16134A"     // sheets
    readonly property color deepViolet: "#1D1960"  // toasts, switch track off, power button centre
    readonly property color navy: "#1B1464"        // power button rim, its content when on
    readonly property color blue: "#2AA6FF"        // far end of the accent gradients
    readonly property color violet: "#3A0CA3"      // top of the background glow
    readonly property color glowCyan: "#7DF9FF"
    readonly property color glowLilac: "#B388FF"
    readonly property color light: "white"         // bright end of gradients, rings when on, highlights
    readonly property color clear: "transparent"   // outlines without a fill
    readonly property color scrim: Qt.rgba(0.02, 0.02, 0.08, 0.62) // dims the screen under a sheet

    // Theme roles
    readonly property color primary: accent
    readonly property color primaryContent: base
    readonly property color secondary: blue
    readonly property color secondaryContent: "black"
    readonly property color error: danger
    readonly property color errorContent: "black"
    readonly property color surfaceContent: text

    // Switches
    readonly property color switchThumbOn: base
    readonly property color switchThumbOff: muted
    readonly property color switchTrackOn: accent
    readonly property color switchTrackOff: deepViolet
    readonly property color switchBorderOff: Qt.rgba(154 / 255, 166 / 255, 214 / 255, 0.5)

    // Toasts and sheets
    readonly property color toastBackground: deepViolet
    readonly property color toastText: text
    readonly property int toastMargin: 16
    readonly property color sheetBackground: surface
    readonly property int sheetRadius: 24

    // Cards and buttons
    readonly property int cardRadius: 20
    readonly property int cardGap: 14
    readonly property color cardBorder: Qt.rgba(159 / 255, 240 / 255, 1, 0.15)
    readonly property color cardFillStart: Qt.rgba(1, 1, 1, 0.08)
    readonly property color cardFillEnd: Qt.rgba(1, 1, 1, 0.02)
    readonly property int buttonRadius: 14
    readonly property int buttonPadding: 14
    readonly property color buttonFill: Qt.rgba(1, 1, 1, 0.07)
    readonly property color buttonBorder: Qt.rgba(1, 1, 1, 0.12)
    readonly property color focusRing: Qt.rgba(159 / 255, 240 / 255, 1, 0.85)

    // Type
    readonly property string fontFamily: "Inter"
    readonly property int fontCaption: 13
    readonly property int fontSmall: 13
    readonly property int fontBody: 15
    readonly property int fontButton: 16
    readonly property int fontTitle: 17
    readonly property int fontHeading: 22

    // Frame
    readonly property int frameWidth: 520
    readonly property int frameMargin: 18
    readonly property int themeAnimationMs: 200

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1)
    }
}
