pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// "Patient Profile": the patient in the pinned bar, the call button and registration day, the five option
// tiles, then the checked-out visits newest first with a progress row while more are to come.
Page {
    id: page
    objectName: "memberProfilePage"

    required property MemberProfileController controller

    readonly property TabState visits: page.controller.tab1State
    readonly property int visitCount: page.visits && page.visits.rows ? page.visits.rows.count : 0
    readonly property bool showsEmpty: page.visits !== null && !page.visits.isLoading && !page.controller.isReloading
                                       && page.visitCount === 0
    // A load that failed with no visits to show is told as a failure, not as a patient without visits.
    readonly property bool showsFailure: page.showsEmpty && page.visits.failed

    background: Rectangle { color: Theme.colors.background }

    // Escape goes back like the back arrow, on the page on top (an open dialog takes its own Escape).
    Shortcut {
        sequences: ["Esc"]
        enabled: page.StackView.view === null || page.StackView.status === StackView.Active
        onActivated: Navigator.back()
    }

    header: PrimaryToolBar {
        height: Theme.sizes.barHeight + 8
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: Theme.sizes.margin
            spacing: Theme.sizes.gap
            ToolButton {
                id: backButton
                objectName: "profileBack"
                text: "\u2190"
                Accessible.name: "Back"
                onClicked: Navigator.back()
                FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onPrimary }
            }
            Column {
                Layout.alignment: Qt.AlignVCenter
                MyGenderAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    relation: page.controller.memberFavourOf
                    color: Theme.colors.onPrimary
                }
                Label {
                    objectName: "profileRegNo"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.controller.regNo
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.captionText
                }
            }
            Column {
                Layout.fillWidth: true
                Label {
                    objectName: "profileName"
                    width: parent.width
                    text: page.controller.memberName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: true
                    font.pixelSize: Theme.sizes.titleText
                }
                Label {
                    width: parent.width
                    text: page.controller.memberFavourOf + " " + page.controller.memberFavourName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.sizes.smallText
                }
            }
            Label {
                objectName: "profileAge"
                visible: !Responsive.isSmallScreen && text.length > 0
                text: page.controller.ageText
                textFormat: Text.PlainText
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 0

        Column {
            Layout.fillWidth: true
            spacing: Theme.sizes.gap
            bottomPadding: Theme.sizes.gap

            RowLayout {
                width: parent.width
                Button {
                    id: callButton
                    objectName: "callPatient"
                    flat: true
                    text: page.controller.memberContact
                    Accessible.name: "Call " + page.controller.memberContact
                    enabled: page.controller.memberContact.length > 0
                    onClicked: page.controller.callPatient()
                    contentItem: Row {
                        spacing: 6
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\ue0cd" // material "phone"
                            font.family: AppEnvironment.iconFamily("MaterialIcons")
                            font.pixelSize: Theme.sizes.icon
                            color: Theme.colors.primary
                            Accessible.ignored: true
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: callButton.text
                            textFormat: Text.PlainText
                        }
                    }
                    FocusRing { shown: callButton.visualFocus; inset: 2 }
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "profileEntryDate"
                    text: page.controller.entryDateText
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurfaceVariant
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.colors.outlineVariant }
            ScrollView {
                width: parent.width
                height: 112
                ScrollBar.vertical.policy: ScrollBar.AlwaysOff
                contentWidth: tileRow.implicitWidth
                Row {
                    id: tileRow
                    spacing: Theme.sizes.gap
                    Repeater {
                        model: page.controller.detailOptions
                        delegate: ItemDelegate {
                            id: tile
                            required property int index
                            required property var modelData
                            objectName: "profileTile_" + index
                            width: 128
                            height: 104
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: tile.modelData.title
                            onClicked: page.controller.openOption(tile.index)
                            background: Rectangle {
                                radius: Theme.sizes.radius
                                color: tile.down ? Theme.colors.surfaceVariant : Theme.colors.surface
                                border.width: 1
                                border.color: Theme.colors.outlineVariant
                            }
                            contentItem: Column {
                                spacing: 4
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.glyph
                                    font.family: AppEnvironment.iconFamily(tile.modelData.family)
                                    font.pixelSize: 40
                                    // The tile's colour, lighter on the dark page.
                                    color: Theme.dark ? Qt.lighter(tile.modelData.color, 1.4) : tile.modelData.color
                                    Accessible.ignored: true
                                }
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: Theme.sizes.smallText
                                    font.bold: true
                                }
                            }
                            FocusRing { shown: tile.visualFocus; inset: 2 }
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.colors.outlineVariant }
            EmptyFailureNoInternetView {
                objectName: "emptyView"
                visible: page.showsEmpty && !page.showsFailure
                width: parent.width
                height: visible ? 240 : 0
                title: "Content unavailable"
                text: "Content not found"
                animationAsset: "assets/lottie/empty_lottie.json"
            }
            LoadFailureView {
                objectName: "offlineView"
                visible: page.showsFailure
                width: parent.width
                height: visible ? 240 : 0
                connectionFailed: page.visits !== null && page.visits.connectionFailed
                failureText: page.visits ? page.visits.failureText : ""
            }
        }

        LoaderFooterList {
            id: list
            objectName: "profileVisits"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.sizes.gap
            model: page.visits ? page.visits.rows : null
            delegate: ProfileVisitCell { controller: page.controller }
            loaderName: "visitLoaderRow"
            showLoader: page.visits !== null && page.visits.moreData && !page.visits.failed && !page.showsEmpty
            ScrollBar.vertical: ScrollBar {}
        }
    }
}
