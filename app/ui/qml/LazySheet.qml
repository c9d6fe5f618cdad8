import QtQuick
import Tarn

// Builds a sheet the first time the host asks for it, then keeps it: most starts never open
// one, and the server list can hold hundreds of entries.
Loader {
    id: lazy
    required property SheetHost host
    required property string name

    active: false

    Connections {
        target: lazy.host
        enabled: !lazy.active
        function onOpenSheetChanged() {
            if (lazy.host.openSheet === lazy.name)
                lazy.active = true
        }
    }
}
