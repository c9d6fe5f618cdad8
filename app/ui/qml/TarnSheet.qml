import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tarn

// A modal sheet rising from the bottom edge over a dimmed screen: rounded top corners,
// square bottom ones, as tall as its content and scrolling when that does not fit.
T.Popup {
    id: sheet
    required property SheetHost host
    required property string name
    property string heading
    default property alias content: column.data

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 0, Theme.frameWidth + 40)
    x: ((parent ? parent.width : 0) - width) / 2
    // How far the sheet stands out of the bottom edge, 0 (below it) to 1 (all of it): the
    // transitions move this, from and to fixed ends, so the position stays bound to the
    // window's and the sheet's heights, and each opening ends where the sheet belongs however
    // the last closing ended (or was cut short by a new opening).
    property real risen: 0
    y: (parent ? parent.height : 0) - height * risen
    height: Math.min(flick.contentHeight + topPadding + bottomPadding,
                     (parent ? parent.height : 0) * 0.85)
    topPadding: 10
    bottomPadding: 18
    leftPadding: 0
    rightPadding: 0

    // The host decides which sheet is up; closing by Esc or a tap outside is a dismissal.
    Connections {
        target: sheet.host
        function onOpenSheetChanged() {
            if (sheet.host.openSheet === sheet.name)
                sheet.open()
            else
                sheet.close()
        }
    }
    onClosed: if (host.openSheet === name) host.dismiss()
    // Built on demand (LazySheet): the request that built it is already standing.
    Component.onCompleted: if (host.openSheet === name) open()

    T.Overlay.modal: Rectangle {
        color: Theme.scrim
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }

    enter: Transition {
        NumberAnimation { property: "risen"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "risen"; to: 0; duration: 180; easing.type: Easing.InCubic }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Theme.sheetRadius
            color: Theme.sheetBackground
            border.width: 1
            border.color: Theme.withAlpha(Theme.accent, 0.10)
        }
        // Square bottom corners.
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Theme.sheetRadius
            color: Theme.sheetBackground
        }
    }

    contentItem: Flickable {
        id: flick
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: TarnScrollBar { policy: flick.contentHeight > flick.height ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff }

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 2

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 10
                width: 40
                height: 4
                radius: 2
                color: Theme.withAlpha(Theme.muted, 0.45)
            }
            Text {
                visible: sheet.heading !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 8
                text: sheet.heading
                color: Theme.text
                font.pixelSize: Theme.fontTitle + 1
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
            }
        }
    }
}
