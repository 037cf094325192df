import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One visit of the OPD list or the cabin queue: the patient's photo or initials, name, relation, category with
// the booked and check-in times, the district and file-number chips, the lines a screen adds, and the token.
// Highlighted while the patient is with the doctor ("CABIN").
ItemDelegate {
    id: tile
    // Has its height when the list places it.
    Component.onCompleted: SharedControls.rowMade(tile)

    // The visit's patient as its row gives it, and the visit's keys that the tile shows.
    property var visitPatient
    property string bookedTime
    property string checkInTime
    property string visitState
    property string visitType
    property int token
    // Lines under the chips (the doctor and day, the cabin times), each as plain text.
    property var extraLines: []
    // An action of the row (a check-in) is on its way.
    property bool busy: false
    // A tap acts on the visit: the row reacts to the pointer and is a stop of the keyboard. A row that has the
    // keyboard when it stops being one (its check-in under way, the member signed out) keeps it until the keyboard
    // moves on: Qt refuses to take the stop from the item that has the keyboard, and says so.
    property bool tappable: true
    hoverEnabled: tappable
    focusPolicy: tappable || activeFocus ? Qt.StrongFocus : Qt.NoFocus

    readonly property string memberName: visitPatient ? visitPatient.memberName || "" : ""
    readonly property string profileImage: visitPatient ? visitPatient.profileImage || "" : ""
    readonly property bool hasPhoto: profileImage !== "" && profileImage !== "null"
    readonly property string categoryName: visitPatient && visitPatient.patientCategory
                                           ? visitPatient.patientCategory.categoryName || "" : ""

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    Accessible.name: memberName

    FocusRing { shown: tile.visualFocus; inset: 0 }

    background: Rectangle {
        radius: Theme.sizes.radius
        color: tile.visitState === "CABIN" ? Theme.colors.secondaryContainer : Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    contentItem: RowLayout {
        spacing: Theme.sizes.rowPadding

        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: Theme.sizes.avatar
            Layout.preferredHeight: Theme.sizes.avatar
            MyThumbnail {
                objectName: "visitPhoto"
                visible: tile.hasPhoto
                source: tile.hasPhoto ? MediaUploads.mediaPath("profilePicture", tile.profileImage) : ""
                size: Theme.sizes.avatar
            }
            MyTextAvatar {
                objectName: "visitAvatar"
                visible: !tile.hasPhoto
                text: tile.memberName
                shape: "rectangle"
                size: Theme.sizes.avatar
            }
            BusyIndicator {
                objectName: "rowBusy"
                anchors.fill: parent
                running: tile.busy
                visible: running
                Accessible.name: "Checking In"
                // On the page's own surface, not over the avatar's colour.
                background: Rectangle { color: Theme.colors.surface }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "visitName"
                Layout.fillWidth: true
                text: tile.memberName
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "visitRelation"
                Layout.fillWidth: true
                text: tile.visitPatient ? (tile.visitPatient.memberFavourOf || "") + " "
                                        + (tile.visitPatient.memberFavourName || "") : ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            Label {
                objectName: "visitTimes"
                Layout.fillWidth: true
                text: tile.categoryName + " | " + tile.bookedTime + "/"
                      + (tile.checkInTime !== "" ? tile.checkInTime : "NA")
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.sizes.gap

                VisitChip {
                    objectName: "districtChip"
                    text: tile.visitPatient ? tile.visitPatient.memberDistrict || "" : ""
                }
                VisitChip {
                    objectName: "regNoChip"
                    icon: "\uf15c" // file-text
                    text: tile.visitPatient ? tile.visitPatient.regNo || "" : ""
                    filled: tile.visitType === "case"
                }
            }
            Repeater {
                model: tile.extraLines
                Label {
                    required property string modelData
                    objectName: "visitLine"
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.smallText
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
        }

        // The token, drawn as a filled button that has no action of its own: a tap on it is a tap on the row.
        Label {
            objectName: "visitToken"
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: 64
            Layout.preferredHeight: 36
            visible: tile.token !== 0
            text: String(tile.token)
            leftPadding: 12
            rightPadding: 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.sizes.bodyText
            color: Theme.colors.onPrimary
            background: Rectangle {
                radius: Theme.sizes.radius
                color: Theme.colors.primary
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: "Token " + tile.token
        }
    }
}
