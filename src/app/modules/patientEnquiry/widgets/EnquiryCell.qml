import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One enquiry: initials and name, the favour line, the call button and the day and time of the enquiry, then the
// doctor asked for and the message. A tap (or Enter) opens the enquiry as a registration form.
ItemDelegate {
    id: cell
    // Has its height when the list places it.
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "enquiryRow_" + memberName

    required property int index
    required property string recordId
    required property string memberName
    required property string memberFavourOf
    required property string memberFavourName
    required property string memberContact
    required property string enquiryFor
    required property string enquiryMsg
    required property PatientEnquiryController controller

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: memberName
    onClicked: cell.controller.prepareInputForm("EDIT", cell.recordId)

    background: Rectangle {
        radius: Theme.sizes.radius
        color: Theme.colors.surface
        border.width: cell.visualFocus ? 2 : 1
        border.color: cell.visualFocus ? Theme.colors.primary : Theme.colors.outlineVariant
    }

    // The row is a plain child, not the deferred content item, so that its buttons can be named.
    implicitHeight: content.implicitHeight + topPadding + bottomPadding

    RowLayout {
        id: content
        x: cell.leftPadding
        y: cell.topPadding
        width: cell.availableWidth
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.alignment: Qt.AlignTop
            text: cell.memberName
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "enquiryName"
                Layout.fillWidth: true
                text: cell.memberName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "enquiryFavour"
                Layout.fillWidth: true
                text: cell.memberFavourOf + " " + cell.memberFavourName
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            RowLayout {
                spacing: Theme.sizes.gap

                Button {
                    id: callButton
                    objectName: "enquiryCall"
                    flat: true
                    // Clear of the rounded border on every side.
                    leftPadding: Theme.sizes.rowPadding
                    rightPadding: Theme.sizes.rowPadding
                    topPadding: 6
                    bottomPadding: 6
                    topInset: 0
                    bottomInset: 0
                    font.pixelSize: Theme.sizes.smallText
                    Accessible.name: "Call " + cell.memberContact
                    FocusRing { shown: callButton.visualFocus }
                    background: Rectangle {
                        radius: Theme.sizes.radius
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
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
                    onClicked: cell.controller.callEnquirer(cell.index)
                }
                Button {
                    id: whenButton
                    objectName: "enquiryWhen"
                    flat: true
                    // Clear of the rounded border on every side.
                    leftPadding: Theme.sizes.rowPadding
                    rightPadding: Theme.sizes.rowPadding
                    topPadding: 6
                    bottomPadding: 6
                    topInset: 0
                    bottomInset: 0
                    focusPolicy: Qt.NoFocus
                    font.pixelSize: Theme.sizes.smallText
                    Accessible.name: cell.controller.whenText(cell.index)
                    background: Rectangle {
                        radius: Theme.sizes.radius
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                    contentItem: Text {
                        objectName: "enquiryWhenText"
                        text: cell.controller.whenText(cell.index)
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.sizes.smallText
                        color: Theme.colors.onSurface
                    }
                }
            }
            Label {
                objectName: "enquiryDoctor"
                Layout.fillWidth: true
                text: "Doctor : " + cell.enquiryFor + " | " + cell.enquiryMsg
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
    }
}
