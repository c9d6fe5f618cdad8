import QtQuick
import Tarn

// Builds a sheet the first time the host asks for it, then keeps it: most starts never open
// one, and the server list can hold hundreds of entries. The sheet is named by its document
// (beside this one) rather than written in as a type, so neither it nor what only it uses is
// loaded and compiled before the first frame.
Loader {
    id: lazy
    required property SheetHost host
    required property string name
    required property string document
    // What the sheet is built with (its required properties among them).
    property var properties: ({})

    Connections {
        target: lazy.host
        enabled: lazy.status === Loader.Null
        function onOpenSheetChanged() {
            if (lazy.host.openSheet === lazy.name)
                lazy.setSource(Qt.resolvedUrl(lazy.document), lazy.properties)
        }
    }
}
