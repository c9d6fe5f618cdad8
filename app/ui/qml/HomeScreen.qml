import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tarn

// The program's only screen: header and the body the subscription calls for, in a centred
// scrolling column, with the sheets and the toast above it.
Item {
    id: home
    required property HomeController controller
    required property HomeScreenModel screen
    required property SheetHost sheets
    required property Toaster toaster

    // What the window shows, for the model to decide whether the core's latency is read.
    Binding {
        target: home.screen
        property: "windowShown"
        value: home.Window.visibility !== Window.Hidden && home.Window.visibility !== Window.Minimized
    }
    Binding {
        target: home.screen
        property: "pickerOpen"
        value: home.sheets.openSheet === "servers"
    }

    BackgroundGlow {
        anchors.fill: parent
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: frame.implicitHeight + 2 * Theme.frameMargin + 64
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: TarnScrollBar {}

        // Tab may move the focus to a control scrolled out of sight: bring it into view.
        function holds(item) {
            for (let up = item; up; up = up.parent) {
                if (up === frame)
                    return true
            }
            return false
        }
        function reveal(item) {
            if (!holds(item))
                return
            const margin = 12
            const top = item.mapToItem(contentItem, 0, 0).y - margin
            const bottom = top + item.height + 2 * margin
            if (top < contentY)
                contentY = Math.max(0, top)
            else if (bottom > contentY + height)
                contentY = Math.min(Math.max(0, contentHeight - height), bottom - height)
        }
        Connections {
            target: flick.Window.window
            function onActiveFocusItemChanged() {
                flick.reveal(flick.Window.window.activeFocusItem)
            }
        }

        ColumnLayout {
            id: frame
            width: Math.min(Theme.frameWidth, flick.width - 2 * Theme.frameMargin)
            x: (flick.width - width) / 2
            y: Theme.frameMargin
            spacing: 0

            HomeHeader {
                id: header
                Layout.fillWidth: true
                onMenuRequested: home.controller.openMenu()
            }

            Loader {
                Layout.fillWidth: true
                // The balance-over body is short: it stands in the middle of the window's height
                // rather than at the top of an empty one.
                Layout.minimumHeight: home.screen.body === HomeScreenModel.BalanceOver
                                      ? Math.max(0, flick.height - header.height - 2 * Theme.frameMargin - 64) : 0
                sourceComponent: home.screen.body === HomeScreenModel.Onboarding ? onboarding
                               : home.screen.body === HomeScreenModel.BalanceOver ? balanceOver : main
            }
        }
    }

    // Qt 6.4's qmllint takes the ids of this file for unknown names inside the components
    // below; the QML engine resolves them (one document, one id scope).
    // qmllint disable unqualified
    Component {
        id: onboarding
        OnboardingBody { controller: home.controller }
    }
    Component {
        id: main
        MainBody {
            controller: home.controller
            screen: home.screen
        }
    }
    Component {
        id: balanceOver
        BalanceOverBody { controller: home.controller }
    }
    // qmllint enable unqualified

    LazySheet {
        host: home.sheets
        name: "servers"
        document: "ServerSheet.qml"
        properties: ({ host: home.sheets, screen: home.screen })
    }
    LazySheet {
        host: home.sheets
        name: "menu"
        document: "MenuSheet.qml"
        properties: ({ host: home.sheets })
    }

    TarnToast {
        toaster: home.toaster
        maxWidth: Math.min(Theme.frameWidth, home.width - 2 * Theme.toastMargin)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.toastMargin + 8
        z: 10
    }
}
