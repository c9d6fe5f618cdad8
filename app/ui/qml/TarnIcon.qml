import QtQuick

// A line icon drawn at its exact size and colour (see IconProvider).
ExactImage {
    property string name
    property color color

    source: name ? "image://icon/" + name + "/" + color.toString().substring(1) : ""
}
