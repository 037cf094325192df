import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

Page {
    id: page
    objectName: "splashPage"

    background: Rectangle { color: Theme.colors.background }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Label {
            objectName: "splashTitle"
            Layout.alignment: Qt.AlignHCenter
            text: "MIVORA"
            textFormat: Text.PlainText
            font.pixelSize: 48
            font.bold: true
            color: Theme.colors.primary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Outpatient department"
            textFormat: Text.PlainText
            color: Theme.colors.onBackground
        }
    }
}
