import QtQuick
import QtQuick.Templates as T

// What every button of the screen is built on: the bare control, with no style's drawing to
// load and then replace (each button draws itself), sized by its content and padding as a
// styled button would be.
T.AbstractButton {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
}
