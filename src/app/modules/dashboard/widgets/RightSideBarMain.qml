pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The right drawer: the member's profile and account options ("setting"), or the notification tabs ("notify").
Rectangle {
    id: drawer
    objectName: "rightSideBar"

    property DashboardController controller
    property GlobalController global
    readonly property var staff: global ? global.staffInfo : ({})
    readonly property var level: staff && staff.accessLevel ? staff.accessLevel : ({})
    readonly property bool notifyMode: controller.endDrawerMode === "notify" && controller.notifyTabCount > 0
    signal changePasswordRequested()
    signal closeRequested()

    color: Theme.colors.secondary

    component OptionRow: AbstractButton {
        id: option
        property string glyph
        property string family
        Layout.fillWidth: true
        implicitHeight: 48
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        background: Rectangle { color: option.visualFocus || option.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent" }
        contentItem: RowLayout {
            spacing: 10
            Text {
                text: option.glyph
                font.family: AppEnvironment.iconFamily(option.family)
                font.pixelSize: 22
                color: Theme.colors.primary
            }
            Label {
                Layout.fillWidth: true
                text: option.text
                textFormat: Text.PlainText
                font.pixelSize: 18
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                maximumLineCount: 1
                color: Theme.colors.primary
            }
            Text {
                text: "\ue315"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                color: Theme.colors.primary
            }
        }
    }

    Flickable {
        visible: !drawer.notifyMode
        anchors.fill: parent
        contentHeight: settings.implicitHeight + 24
        clip: true

        ColumnLayout {
            id: settings
            x: 10
            y: 12
            width: parent.width - 20
            spacing: 10

            Pane {
                objectName: "profileCard"
                Layout.fillWidth: true
                RowLayout {
                    anchors.fill: parent
                    spacing: 10
                    Item {
                        Layout.preferredWidth: 80
                        Layout.preferredHeight: 80
                        MyTextAvatar {
                            visible: !drawer.staff.profileImage
                            text: drawer.staff.staffName || ""
                            shape: "circle"
                            size: 80
                        }
                        Image {
                            visible: !!drawer.staff.profileImage
                            anchors.fill: parent
                            source: drawer.staff.profileImage ? MediaUploads.mediaPath("profilePicture", drawer.staff.profileImage) : ""
                            fillMode: Image.PreserveAspectCrop
                            Accessible.name: "Profile picture"
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "profileName"
                            Layout.fillWidth: true
                            text: drawer.staff.staffName || ""
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pixelSize: 18
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                            maximumLineCount: 1
                        }
                        Label {
                            Layout.fillWidth: true
                            text: drawer.staff.staffContact || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                        }
                        Label {
                            objectName: "profileLevel"
                            Layout.fillWidth: true
                            text: drawer.level.accessName || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                        }
                    }
                }
            }

            Pane {
                Layout.fillWidth: true
                padding: 4
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    OptionRow {
                        objectName: "clinicInfoOption"
                        visible: drawer.level.status === 2 || drawer.level.status === 3
                        text: "Clinic Info"
                        glyph: "\uf1d3"
                        family: "Feather"
                        onClicked: { drawer.closeRequested(); drawer.controller.businessInfoDisplay() }
                    }
                    OptionRow {
                        objectName: "softwarePresetOption"
                        visible: drawer.level.status === 2 || drawer.level.status === 3
                        text: "Software Preset"
                        glyph: "\uf436"
                        family: "Ionicons"
                        onClicked: { drawer.closeRequested(); drawer.controller.softwarePresetDisplay() }
                    }
                    OptionRow {
                        objectName: "changePasswordOption"
                        text: "Change Password"
                        glyph: "\uf084"
                        family: "FontAwesome"
                        onClicked: { drawer.closeRequested(); drawer.changePasswordRequested() }
                    }
                }
            }

            Pane {
                Layout.fillWidth: true
                padding: 4
                OptionRow {
                    objectName: "logoutOption"
                    width: parent.width
                    text: "Logout"
                    glyph: String.fromCodePoint(0xF0343)
                    family: "MaterialCommunityIcons"
                    onClicked: { drawer.closeRequested(); drawer.controller.logout() }
                }
            }

            Label {
                objectName: "versionText"
                visible: drawer.global && drawer.global.packageInfo.length > 0
                Layout.alignment: Qt.AlignHCenter
                text: "v" + (drawer.global ? drawer.global.packageInfo : "")
                textFormat: Text.PlainText
                color: Theme.colors.onSecondary
            }
        }
    }

    ColumnLayout {
        visible: drawer.notifyMode
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: notifyTabs
            objectName: "notifyTabs"
            Layout.fillWidth: true
            TabButton {
                text: drawer.controller.sideBarTab1Title
                font.bold: notifyTabs.currentIndex === 0
                onClicked: drawer.controller.fetchDataSideBarTab1()
            }
            Repeater {
                model: drawer.controller.notifyTabCount > 1 ? 1 : 0
                TabButton {
                    text: drawer.controller.sideBarTab2Title
                    font.bold: notifyTabs.currentIndex === 1
                    onClicked: drawer.controller.fetchDataSideBarTab2()
                }
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: notifyTabs.currentIndex
            Item {
                ListSkeleton { anchors.fill: parent; visible: drawer.controller.isLoadingSideBarTab1 }
                EmptyFailureNoInternetView {
                    objectName: "notifyEmpty1"
                    anchors.fill: parent
                    visible: !drawer.controller.isLoadingSideBarTab1 && !drawer.controller.sideBarTab1Failed
                    title: "Content unavailable"
                    text: "Content not found"
                    titleColor: Theme.colors.onSecondary
                    textColor: Theme.colors.onSecondary
                    animationAsset: "assets/lottie/empty_lottie.json"
                }
                LoadFailureView {
                    objectName: "notifyFailed1"
                    anchors.fill: parent
                    visible: !drawer.controller.isLoadingSideBarTab1 && drawer.controller.sideBarTab1Failed
                    connectionFailed: drawer.controller.sideBarTab1ConnectionFailed
                    failureText: drawer.controller.sideBarTab1FailureText
                    titleColor: Theme.colors.onSecondary
                    textColor: Theme.colors.onSecondary
                }
            }
            Item {
                ListSkeleton { anchors.fill: parent; visible: drawer.controller.isLoadingSideBarTab2 }
                EmptyFailureNoInternetView {
                    anchors.fill: parent
                    visible: !drawer.controller.isLoadingSideBarTab2 && !drawer.controller.sideBarTab2Failed
                    title: "Content unavailable"
                    text: "Content not found"
                    titleColor: Theme.colors.onSecondary
                    textColor: Theme.colors.onSecondary
                    animationAsset: "assets/lottie/empty_lottie.json"
                }
                LoadFailureView {
                    objectName: "notifyFailed2"
                    anchors.fill: parent
                    visible: !drawer.controller.isLoadingSideBarTab2 && drawer.controller.sideBarTab2Failed
                    connectionFailed: drawer.controller.sideBarTab2ConnectionFailed
                    failureText: drawer.controller.sideBarTab2FailureText
                    titleColor: Theme.colors.onSecondary
                    textColor: Theme.colors.onSecondary
                }
            }
        }
    }
}
