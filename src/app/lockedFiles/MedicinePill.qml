import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A medicine of a prescription as one chip of three parts: bordered green for "cabin", amber for "sachit",
// grey otherwise; the parts stand one above the other when `upright` is set (narrow windows).
Rectangle {
    id: pill
    objectName: "medicinePill"

    property string kind
    property string first
    property string second
    property string third
    property bool upright: false

    readonly property color tone: kind === "cabin" ? Theme.colors.cabinMedicine : kind === "sachit" ? Theme.colors.sachitMedicine
                                                 : Theme.colors.otherMedicine

    radius: 8
    color: "transparent"
    border.color: tone
    border.width: 1
    implicitWidth: parts.implicitWidth + 16
    implicitHeight: parts.implicitHeight + 8

    GridLayout {
        id: parts
        anchors.centerIn: parent
        columns: pill.upright ? 1 : 5
        rowSpacing: 2
        columnSpacing: 6

        Label { text: pill.first; textFormat: Text.PlainText; font.bold: true; color: pill.tone }
        Rectangle { visible: !pill.upright; implicitWidth: 1; implicitHeight: 14; color: pill.tone }
        Label { text: pill.second; textFormat: Text.PlainText }
        Rectangle { visible: !pill.upright; implicitWidth: 1; implicitHeight: 14; color: pill.tone }
        Label { text: pill.third; textFormat: Text.PlainText }
    }
}
