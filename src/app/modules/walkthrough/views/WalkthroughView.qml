pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// Three introduction pages, swiped or moved by the arrow; the last one leads to the sign-in page.
Page {
    id: page
    objectName: "walkthroughPage"

    required property WalkthroughController controller
    readonly property GlobalController global: AppControllers.global
    readonly property int current: controller ? controller.currentPage : 0

    background: Rectangle { color: Theme.colors.background }

    SwipeView {
        id: pagesView
        objectName: "walkthroughPages"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: page.height * 0.7
        currentIndex: page.current
        onCurrentIndexChanged: if (page.controller) page.controller.currentPage = currentIndex
        clip: true
        // The pages are turned by the arrow button from the keyboard and by swiping: the view itself takes no
        // Tab focus. Focused, it would draw the window's shared focus ring inside it, and a swipe view takes every
        // item put in it for one more page, which it then lays out again without end.
        activeFocusOnTab: false
        // The list under the pages has no highlight to show, yet by default it grows that highlight to the page's
        // width at 400 px/s: some 3 s of frames with nothing on screen changing.
        Binding {
            target: pagesView.contentItem
            property: "highlightResizeVelocity"
            value: -1
        }

        Repeater {
            model: page.controller ? page.controller.pages : []
            delegate: Item {
                id: slide
                required property var modelData
                required property int index

                Image {
                    id: picture
                    objectName: "walkthroughImage" + slide.index
                    x: 10
                    y: page.height * 0.1
                    width: parent.width - 20
                    height: page.height * 0.3
                    source: AccountAssets.asset(slide.modelData.image)
                    // Decoded at the height shown, not kept at full size.
                    sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectFit
                    Accessible.ignored: true
                }
                Label {
                    objectName: "walkthroughCaption" + slide.index
                    anchors.top: picture.bottom
                    anchors.topMargin: 44
                    anchors.left: parent.left
                    anchors.right: parent.right
                    horizontalAlignment: Text.AlignHCenter
                    text: slide.modelData.caption
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 25
                    color: Theme.colors.primary
                }
            }
        }
    }

    Row {
        objectName: "walkthroughDots"
        anchors.top: pagesView.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        height: 40
        Repeater {
            model: page.controller ? (page.current, page.controller.buildDotIndicator()) : []
            delegate: Item {
                id: dot
                required property var modelData
                width: 9 + 8
                height: 40
                Rectangle {
                    anchors.centerIn: parent
                    width: dot.modelData.size
                    height: dot.modelData.size
                    radius: width / 2
                    color: dot.modelData.active ? Theme.colors.primary : Theme.colors.inactive
                    Behavior on width { NumberAnimation { duration: 150 } }
                    Behavior on height { NumberAnimation { duration: 150 } }
                    Behavior on color { ColorAnimation { duration: 150 } }
                }
            }
        }
    }

    // The keyboard starts on "Next": Enter or Space turns the page.
    StackView.onActivated: nextButton.forceActiveFocus(Qt.TabFocusReason)

    RoundButton {
        id: nextButton
        objectName: "walkthroughNext"
        visible: page.current < 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: 50
        height: 50
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 24
        text: "\ue5c8" // arrow_forward
        Accessible.name: "Next"
        background: Rectangle {
            radius: 25
            color: Theme.colors.secondaryContainer
        }
        contentItem: Text {
            text: nextButton.text
            font: nextButton.font
            color: Theme.colors.onSecondaryContainer
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        // On the last page "Next" gives way to "Get Started", which takes the keyboard.
        onClicked: {
            pagesView.incrementCurrentIndex()
            if (page.current === 2)
                page.focusGetStarted()
        }

        FocusRing { shown: nextButton.visualFocus; radius: width / 2 }
    }

    function focusGetStarted() {
        const stop = getStarted.nextItemInFocusChain(true)
        if (stop && getStarted.visible)
            stop.forceActiveFocus(Qt.TabFocusReason)
    }

    RmButton {
        id: getStarted
        objectName: "getStarted"
        visible: page.current === 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        label: "Get Started"
        look: page.global ? page.global.buttonState : "idle"
        onActivated: page.controller.getStarted()
    }
}
