import QtQuick
import QtQuick.Layouts
import Tarn

// One row of a sheet: something at the left, a title and an optional subtitle.
ButtonBase {
    id: entry
    property string title
    // A leading flag set beside the name (so a long name wraps beside it, not under it), and
    // the name after it; without one the title is shown as it is.
    property string flag
    property string name: title
    property string subtitle
    property color titleColor: Theme.text
    default property alias leading: lead.data
    // Something at the right end of the row, such as a switch's position, shown when
    // showsTrailing is set.
    property alias trailing: trail.data
    property bool showsTrailing: false

    Layout.fillWidth: true
    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: title
    Accessible.description: subtitle
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) clicked() }

    background: Rectangle {
        color: Theme.withAlpha(Theme.light, entry.down ? 0.10 : (entry.hovered || entry.visualFocus) ? 0.05 : 0)
        Rectangle {
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: 3
            color: Theme.accent
            visible: entry.visualFocus
        }
    }

    contentItem: RowLayout {
        spacing: 16
        Item {
            id: lead
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 7
                FlagMark {
                    flag: entry.flag
                    beside: titleText
                }
                Text {
                    id: titleText
                    objectName: "flaggedName"
                    Layout.fillWidth: true
                    text: entry.flag !== "" ? entry.name : entry.title
                    textFormat: Text.PlainText
                    color: entry.titleColor
                    font.pixelSize: Theme.fontBody + 1
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
            }
            Text {
                Layout.fillWidth: true
                visible: entry.subtitle !== ""
                text: entry.subtitle
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: Theme.fontSmall - 0.5
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: trail
            visible: entry.showsTrailing
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
        }
    }
}
