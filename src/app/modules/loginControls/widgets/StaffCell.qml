import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One staff account of the "Login Controls" list: photo or initials, name, level, a call button with the
// contact, and the edit button at the end. Tapping the row itself does nothing.
MyCard {
    id: cell
    objectName: "staffRow_" + (modelData.staffName || "")

    required property var modelData
    required property int index
    property var controller

    readonly property string photo: modelData.profileImage || ""
    readonly property bool hasPhoto: photo !== "" && photo !== "null"
    readonly property var level: modelData.accessLevel || ({})

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: 12

        Item {
            Layout.leftMargin: 12
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            MyThumbnail {
                objectName: "staffPhoto"
                visible: cell.hasPhoto
                source: cell.hasPhoto ? MediaUploads.mediaPath("profilePicture", cell.photo) : ""
                size: 40
            }
            MyTextAvatar {
                objectName: "staffAvatar"
                visible: !cell.hasPhoto
                text: cell.modelData.staffName || ""
                shape: "rectangle"
                size: 40
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "staffName"
                Layout.fillWidth: true
                text: cell.modelData.staffName || ""
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "staffLevel"
                Layout.fillWidth: true
                text: cell.level.accessName || ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
            }
            Button {
                objectName: "staffCall"
                flat: true
                padding: 2
                leftPadding: 0
                topInset: 0
                bottomInset: 0
                font.pixelSize: 13
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.name: "Call " + (cell.modelData.staffContact || "")
                contentItem: RowLayout {
                    spacing: 6
                    Text {
                        text: "\ue0b0" // material "call"
                        font.family: AppEnvironment.iconFamily("MaterialIcons")
                        font.pixelSize: 16
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    Text {
                        text: cell.modelData.staffContact || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.colors.primary
                    }
                }
                onClicked: cell.controller.makePhoneCall(cell.modelData.staffContact || "")
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: 12
            onTapped: cell.controller.prepareInputForm("EDIT", cell.modelData["_id"])
        }
    }
}
