import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One staff account of the "Login Controls" list: photo or initials, name, level, a call button with the
// contact, and the edit button at the end. Tapping the row itself does nothing.
MyCard {
    id: cell
    objectName: "staffRow_" + staffName

    required property int index
    required property string recordId
    required property string staffName
    required property string staffContact
    required property string profileImage
    // The account's access level (its "accessName" is shown).
    required property var accessLevel
    required property LoginControlsController controller

    readonly property bool hasPhoto: profileImage !== "" && profileImage !== "null"

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        Item {
            Layout.leftMargin: Theme.sizes.rowPadding
            Layout.preferredWidth: Theme.sizes.avatar
            Layout.preferredHeight: Theme.sizes.avatar
            MyThumbnail {
                objectName: "staffPhoto"
                visible: cell.hasPhoto
                source: cell.hasPhoto ? MediaUploads.mediaPath("profilePicture", cell.profileImage) : ""
                size: Theme.sizes.avatar
            }
            MyTextAvatar {
                objectName: "staffAvatar"
                visible: !cell.hasPhoto
                text: cell.staffName
                shape: "rectangle"
                size: Theme.sizes.avatar
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "staffName"
                Layout.fillWidth: true
                text: cell.staffName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "staffLevel"
                Layout.fillWidth: true
                text: cell.accessLevel ? cell.accessLevel.accessName || "" : ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
            }
            Button {
                id: callButton
                objectName: "staffCall"
                FocusRing { shown: callButton.visualFocus }
                flat: true
                padding: 2
                leftPadding: 0
                topInset: 0
                bottomInset: 0
                font.pixelSize: Theme.sizes.smallText
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.name: "Call " + cell.staffContact
                contentItem: RowLayout {
                    spacing: 6
                    Text {
                        text: "\ue0b0" // material "call"
                        font.family: AppEnvironment.iconFamily("MaterialIcons")
                        font.pixelSize: Theme.sizes.titleText
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    Text {
                        text: cell.staffContact
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.sizes.smallText
                        color: Theme.colors.primary
                    }
                }
                onClicked: cell.controller.makePhoneCall(cell.staffContact)
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: Theme.sizes.rowPadding
            onTapped: cell.controller.prepareInputForm("EDIT", cell.recordId)
        }
    }
}
