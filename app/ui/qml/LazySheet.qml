import QtQuick
import QtQuick.Window
import Tarn

// Builds a sheet the first time the host asks for it, then keeps it: most starts never open
// one, and the server list can hold hundreds of entries. The sheet is named by its document
// (beside this one) rather than written in as a type, which would load and compile it and
// what only it uses with the screen, before the first frame. Once that frame is drawn, the
// document is loaded in the background, so a first opening costs what it did before.
Loader {
    id: lazy
    required property SheetHost host
    required property string name
    required property string document
    // What the sheet is built with (its required properties among them).
    property var properties: ({})
    // Holds the loaded document, which the engine would otherwise be free to drop again.
    property Component prepared: null

    Connections {
        target: lazy.Window.window
        enabled: lazy.prepared === null
        function onFrameSwapped() {
            lazy.prepared = Qt.createComponent(Qt.resolvedUrl(lazy.document), Component.Asynchronous)
        }
    }
    Connections {
        target: lazy.host
        enabled: lazy.status === Loader.Null
        function onOpenSheetChanged() {
            if (lazy.host.openSheet === lazy.name)
                lazy.setSource(Qt.resolvedUrl(lazy.document), lazy.properties)
        }
    }
}
