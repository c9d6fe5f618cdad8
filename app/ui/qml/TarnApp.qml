import QtQuick
import QtQuick.Window

Window {
    id: root
    title: "TARN VPN"
    width: 480
    height: 880
    color: "#0B0A2A"
    visible: false
}
