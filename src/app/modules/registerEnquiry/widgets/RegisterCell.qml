pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One registered patient: photo or initials, name, favour, type and age, the call and file-number buttons,
// and the menu of the row's actions. Tapping the row opens the patient's profile.
MyCard {
    id: cell
    objectName: "patientRow_" + memberName

    required property int index
    required property string recordId
    required property string memberName
    required property string memberFavourOf
    required property string memberFavourName
    required property string memberContact
    required property string patientType
    required property string regNo
    required property string profileImage
    required property RegisterEnquiryController controller

    readonly property bool hasPhoto: profileImage !== "" && profileImage !== "null"
    readonly property bool cabinStaff: controller.staffLevelStatus === 3

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    TapHandler {
        onTapped: cell.controller.openProfile(cell.index)
    }

    // The row is a Tab stop of its own: Enter or Space opens the profile as a tap does.
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: "Open Profile " + cell.memberName
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            cell.controller.openProfile(cell.index)
    }
    FocusRing {
        id: rowRing
        shown: cell.visualFocus
        inset: 0
        // Over the whole card, not among its cells.
        Component.onCompleted: rowRing.parent = cell
    }

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        Item {
            Layout.leftMargin: Theme.sizes.rowPadding
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: Theme.sizes.avatar
            Layout.preferredHeight: Theme.sizes.avatar
            MyThumbnail {
                visible: cell.hasPhoto
                source: cell.hasPhoto ? MediaUploads.mediaPath("profilePicture", cell.profileImage) : ""
                size: Theme.sizes.avatar
            }
            MyTextAvatar {
                visible: !cell.hasPhoto
                text: cell.memberName
                shape: "rectangle"
                size: Theme.sizes.avatar
            }
            BusyIndicator {
                objectName: "rowBusy"
                anchors.fill: parent
                readonly property var busyRows: cell.controller.busyRows
                running: busyRows.includes(cell.recordId)
                visible: running
                Accessible.name: "Checking In"
                // On the page's own surface, not over the avatar's colour.
                background: Rectangle { color: Theme.colors.surface }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "patientName"
                Layout.fillWidth: true
                text: cell.memberName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: cell.memberFavourOf + " " + cell.memberFavourName
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
            }
            Label {
                objectName: "patientTypeAge"
                Layout.fillWidth: true
                text: cell.patientType + " | " + cell.controller.ageYears(cell.index) + " Yrs"
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
            }
            RowLayout {
                spacing: Theme.sizes.gap
                Button {
                    id: callButton
                    objectName: "patientCall"
                    FocusRing { shown: callButton.visualFocus }
                    flat: true
                    padding: 2
                    leftPadding: 0
                    rightPadding: 2
                    topInset: 0
                    bottomInset: 0
                    font.pixelSize: Theme.sizes.smallText
                    Accessible.name: "Call " + cell.memberContact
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
                            text: cell.memberContact
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.sizes.smallText
                            color: Theme.colors.primary
                        }
                    }
                    onClicked: cell.controller.callPatient(cell.index)
                }
                Button {
                    id: fileButton
                    objectName: "patientFileNumber"
                    FocusRing { shown: fileButton.visualFocus }
                    flat: true
                    padding: 2
                    // The style sets the sides from the padding (padding - 4): a chronic patient's outlined number
                    // would run over its own border.
                    horizontalPadding: 6
                    topInset: 0
                    bottomInset: 0
                    enabled: cell.cabinStaff
                    font.pixelSize: Theme.sizes.smallText
                    Accessible.name: "File Number " + cell.regNo
                    background: Rectangle {
                        color: "transparent"
                        radius: Theme.sizes.radius
                        border.width: cell.patientType !== "ACUTE" ? 1 : 0
                        border.color: Theme.colors.tertiary
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        Text {
                            text: "\ue873" // material "description"
                            font.family: AppEnvironment.iconFamily("MaterialIcons")
                            font.pixelSize: Theme.sizes.titleText
                            color: Theme.colors.primary
                            Accessible.ignored: true
                        }
                        Text {
                            text: cell.regNo
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.sizes.smallText
                            color: Theme.colors.onSurface
                        }
                    }
                    onClicked: cell.controller.fileNumberTapped(cell.index)
                }
            }
        }

        ToolButton {
            id: menuButton
            objectName: "patientOptions"
            Layout.rightMargin: Theme.sizes.rowPadding
            text: "\ue5d4" // material "more_vert"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: Theme.sizes.icon
            Accessible.name: "Options"
            ToolTip.text: "Options"
            ToolTip.visible: hovered
            FocusRing { shown: menuButton.visualFocus }
            onClicked: rowMenu.openFrom(menuButton)

            RowMenu {
                id: rowMenu
                objectName: "patientMenu"
                y: menuButton.height
                RowMenuItem {
                    objectName: "patientAction_Profile"
                    text: "Open Profile"
                    onTriggered: cell.controller.openProfile(cell.index)
                }
                Repeater {
                    model: rowMenu.visible ? cell.controller.menuItems(cell.index) : []
                    delegate: RowMenuItem {
                        id: actionItem
                        required property var modelData
                        objectName: "patientAction_" + modelData.value
                        text: modelData.label
                        onTriggered: cell.controller.rowAction(cell.index, actionItem.modelData.value)
                    }
                }
            }
        }
    }
}
