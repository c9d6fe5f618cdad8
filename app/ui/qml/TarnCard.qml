import QtQuick
import QtQuick.Layouts
import Tarn

// A card: its content in a column inside the card decoration, as wide as its place.
// Cards in a column are spaced by Theme.cardGap (the column's spacing).
Item {
    id: card
    default property alias content: column.data
    property color borderColor: Theme.cardBorder
    property real padding: 18
    property alias spacing: column.spacing

    implicitHeight: column.implicitHeight + 2 * padding

    CardBox {
        anchors.fill: parent
        borderColor: card.borderColor
    }

    ColumnLayout {
        id: column
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
            margins: card.padding
        }
        spacing: 12
    }
}
