import QtQuick
import QtQuick.Templates as T
import Tarn

// The root of the user interface: the window, the theme and the one screen.
T.ApplicationWindow {
    id: window

    required property HomeController controller
    required property HomeScreenModel screen
    required property SheetHost sheets
    required property Toaster toaster

    title: Texts.productName
    // The start-up places the outer frame, title bar and borders included, at 480 × 880 and
    // sizes the content to what the frame leaves. This is the size where nothing places the
    // window (the screen tests and tools draw it without a frame): the same rectangle.
    width: 480
    height: 880
    minimumWidth: 360
    minimumHeight: 560
    visible: false
    color: Theme.base
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontBody

    palette {
        window: Theme.base
        windowText: Theme.text
        base: Theme.surface
        text: Theme.text
        button: Theme.surface
        buttonText: Theme.text
        highlight: Theme.accent
        highlightedText: Theme.base
        toolTipBase: Theme.deepViolet
        toolTipText: Theme.text
    }

    Behavior on color {
        ColorAnimation { duration: Theme.themeAnimationMs }
    }

    HomeScreen {
        anchors.fill: parent
        controller: window.controller
        screen: window.screen
        sheets: window.sheets
        toaster: window.toaster
    }
}
