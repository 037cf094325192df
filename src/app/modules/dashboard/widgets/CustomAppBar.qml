import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The dashboard's top bar: menu button, logo, the top menu, the date box and the two drawer buttons.
Rectangle {
    id: appBar
    objectName: "dashboardAppBar"

    property DashboardController controller
    property GlobalController global
    readonly property real screenWidth: Responsive.windowWidth

    color: Theme.colors.secondaryContainer
    implicitHeight: 50

    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 3
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.25) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    component RoundButton: AbstractButton {
        id: round
        property string glyph
        property string family: "MaterialIcons"
        implicitWidth: 38
        implicitHeight: 38
        focusPolicy: Qt.StrongFocus
        FocusRing { shown: round.visualFocus; radius: width / 2; border.color: Theme.colors.onSecondaryContainer }
        contentItem: Text {
            text: round.glyph
            font.family: AppEnvironment.iconFamily(round.family)
            font.pixelSize: 23
            color: Theme.colors.onPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: width / 2
            color: Theme.colors.primary
            border.width: round.visualFocus ? 2 : 0
            border.color: Theme.colors.onBackground
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 8
        spacing: 0

        ToolButton {
            id: menuButton
            objectName: "menuButton"
            Accessible.name: "Menu"
            focusPolicy: Qt.StrongFocus
            FocusRing { shown: menuButton.visualFocus; inset: 2 }
            contentItem: Text {
                text: "\ue5d2"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 30
                color: Theme.colors.primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: Responsive.isDesktop ? appBar.controller.changeValue() : appBar.controller.openMainLeftDrawer()
        }
        Item { Layout.preferredWidth: 20 }
        Image {
            objectName: "dashboardLogo"
            visible: !Responsive.isMiniScreen
            source: AppEnvironment.assetUrl(Theme.dark ? "assets/images/logoDark.png" : "assets/images/logo.png")
            // Decoded at the height shown, not kept at full size.
            sourceSize.height: Math.ceil(Layout.preferredHeight * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            Layout.preferredWidth: Responsive.isMobile ? appBar.screenWidth / 4 : (Responsive.isDesktop ? 150 : 120)
            Layout.preferredHeight: 40
            Accessible.ignored: true
        }
        Item { Layout.preferredWidth: 12 }
        CustomTabBar {
            objectName: "topTabBar"
            visible: !Responsive.isMobile
            icons: appBar.controller.topIcons
            // No top tab is marked while a side menu's screen has the body.
            selectedIndex: appBar.controller.activeSideTitle === "" ? appBar.controller.selectedTopIndex : -1
            indicatorBelow: true
            Layout.preferredWidth: appBar.screenWidth * 0.47
            Layout.fillHeight: true
            onTapped: index => appBar.controller.topBottomSelected(index)
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "dateBox"
            visible: !Responsive.isMobile && !appBar.global.isInitLoading
            Layout.preferredWidth: 75
            Layout.preferredHeight: 42
            radius: 8
            color: "transparent"
            border.color: Theme.colors.primary
            Column {
                anchors.centerIn: parent
                Text {
                    objectName: "dateBoxDay"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: appBar.controller.todayDay
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 18
                    color: Theme.colors.primary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    objectName: "dateBoxMonth"
                    text: appBar.controller.todayMonthYear
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    // Small text in the bar's own ink: the primary colour falls short of 4.5:1 on it as drawn.
                    color: Theme.colors.onSecondaryContainer
                }
            }
        }
        Item { Layout.preferredWidth: 10 }
        RoundButton {
            objectName: "notifyButton"
            glyph: "\ue7f7"
            Accessible.name: "Notifications"
            onClicked: appBar.controller.openMainEndDrawer("notify")
        }
        Item { Layout.preferredWidth: 10 }
        RoundButton {
            objectName: "settingsButton"
            glyph: "\ue8b8"
            Accessible.name: "Settings"
            onClicked: appBar.controller.openMainEndDrawer("setting")
        }
    }
}
