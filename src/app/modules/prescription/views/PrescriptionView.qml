pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// "Prescription": the patient at the top, the rubrics, the prescription form with the photo, the last cabin
// dose and the charges beside it, and the Save button. Ctrl+S saves; a refused or failed save keeps the form.
Page {
    id: page
    objectName: "prescriptionPage"

    required property PrescriptionController controller

    // What the edit of a stored visit shows differently: no earlier visits, its own line under the photo (no
    // copy on tap, no profile link), rubric chips on one line shrunk to fit.
    property bool listsVisits: true
    property string entryText: page.controller.entryType + " Prescription"
    property bool copiesPatientInfo: true
    property bool fitsChips: false

    readonly property bool wide: width >= 960
    // The floating Save button's room: beside the page's content on wide layouts (a lane of its own at the right,
    // so no field ever lies under it), under the content's end on narrow ones, so the last fields scroll clear of
    // it.
    readonly property real saveLane: page.wide ? Theme.sizes.floatingButton + Theme.sizes.gap : 0
    readonly property real saveRoom: Theme.sizes.floatingButton + Theme.sizes.margin * 2
    // The form shows once the patient is in and the visit opened; a failed opening shows "Retry" instead.
    readonly property bool formShown: !page.controller.isPageLoading && !page.controller.openingFailed
    readonly property var sideFields: ["priceValue", "dayPrice", "discount"]

    function isSide(name) { return page.sideFields.indexOf(name) >= 0 }

    Shortcut {
        sequences: ["Ctrl+S"]
        enabled: page.formShown
                 && (page.StackView.view === null || page.StackView.status === StackView.Active)
        onActivated: page.controller.save()
    }
    // Ctrl+S from inside a field reaches the page first.
    Keys.onPressed: event => {
        if (!(event.modifiers & Qt.ControlModifier))
            return
        if (event.key === Qt.Key_S) {
            page.controller.save()
            event.accepted = true
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_PageDown) {
            page.stepTab(1)
            event.accepted = true
        } else if (event.key === Qt.Key_Backtab || event.key === Qt.Key_PageUp) {
            page.stepTab(-1)
            event.accepted = true
        }
    }
    // Escape goes back as the back arrow does (a field or dialog that takes Escape itself keeps it).
    Keys.onEscapePressed: event => {
        event.accepted = true
        Navigator.back()
    }
    function stepTab(step) {
        page.controller.selectedIndex = (page.controller.selectedIndex + bottomTabs.count + step) % bottomTabs.count
    }

    // The bottom tabs from the keyboard, as the list screens switch theirs.
    readonly property bool onTop: page.StackView.view === null || page.StackView.status === StackView.Active

    // The keyboard starts at the page's first field once the patient has loaded, not on the bottom tabs. The
    // status is read here and not through onTop: the stack sends activated() before the status change that
    // onTop's binding follows, so onTop is still false in StackView.onActivated.
    function focusFirstField() {
        const active = page.StackView.view === null || page.StackView.status === StackView.Active
        if (!active || !page.formShown || flick.activeFocus)
            return
        const first = flick.nextItemInFocusChain(true)
        if (first && first !== flick)
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    StackView.onActivated: page.focusFirstField()
    // Once the page's content shows after the load.
    Timer {
        id: firstFieldTimer
        interval: 0
        onTriggered: page.focusFirstField()
    }
    Connections {
        target: page.controller
        function onIsPageLoadingChanged() { firstFieldTimer.restart() }
        function onOpeningFailedChanged() {
            if (page.controller.openingFailed)
                openingRetry.forceActiveFocus(Qt.TabFocusReason)
            else
                firstFieldTimer.restart()
        }
    }

    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: page.formShown && page.onTop
        onActivated: page.stepTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"]
        enabled: page.formShown && page.onTop
        onActivated: page.stepTab(-1)
    }

    // A picture of the page (the photo, a writing, a report) zoomable in a dialog.
    function showZoom(source) {
        if (source.length === 0)
            return
        zoomPopup.source = source
        zoomPopup.open()
    }

    Popup {
        id: zoomPopup
        objectName: "mediaZoom"
        property string source
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Overlay.modal: Scrim {}
        padding: 8
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        contentItem: ZoomDoubleTapImage { source: zoomPopup.source }
    }

    Dialog {
        id: linkDialog
        objectName: "profileLinkDialog"
        anchors.centerIn: parent
        width: Math.min(480, page.width - 48)
        modal: true
        Overlay.modal: Scrim {}
        title: "Profile Link"
        onOpened: linkFields.itemAt(0)?.forceActiveFocus(Qt.TabFocusReason)
        Column {
            width: linkDialog.availableWidth
            Repeater {
                id: linkFields
                model: page.controller.profileLinkForm ? page.controller.profileLinkForm.fields : null
                delegate: FormFieldView {
                    required property FormField modelData
                    field: modelData
                    width: linkDialog.availableWidth
                }
            }
        }
        footer: RowLayout {
            spacing: Theme.sizes.gap
            Item { Layout.fillWidth: true }
            Button {
                objectName: "profileLinkCancel"
                text: "Cancel"
                flat: true
                onClicked: linkDialog.close()
            }
            Button {
                objectName: "profileLinkUpdate"
                text: "Update"
                flat: true
                Layout.rightMargin: Theme.sizes.gap
                onClicked: {
                    page.forceActiveFocus()
                    page.controller.updateProfileLink()
                }
            }
        }
    }

    Timer {
        id: writingScroll
        interval: 300
        onTriggered: {
            scrollAnimation.to = Math.max(0, Math.min(flick.contentHeight + flick.bottomMargin - flick.height,
                                                      writingCard.mapToItem(body, 0, 0).y - Theme.sizes.gap))
            scrollAnimation.restart()
        }
    }
    NumberAnimation {
        id: scrollAnimation
        target: flick
        property: "contentY"
        duration: 400
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: page.controller
        function onSelectedIndexChanged() {
            if (page.controller.selectedIndex === 2)
                writingScroll.restart()
        }
        function onWritingSaved() { writingArea.pad.clear() }
        function onProfileLinkEditorRequested() { linkDialog.open() }
        function onProfileLinkEditorDone() { linkDialog.close() }
        function onLevelDialogRequested(level) {
            levelBox.currentIndex = Math.max(0, levelBox.model.indexOf(level))
            levelDialog.open()
        }
        function onLevelDialogDone() { levelDialog.close() }
    }

    Dialog {
        id: levelDialog
        objectName: "levelDialog"
        anchors.centerIn: parent
        modal: true
        Overlay.modal: Scrim {}
        title: "Chronic Level"
        standardButtons: Dialog.Cancel
        ChoiceBox {
            id: levelBox
            objectName: "chronicLevel"
            width: 260
            model: ["BASIC CHRONIC", "ADVANCE CHRONIC"]
            Accessible.name: "Chronic Level"
            onActivated: index => page.controller.chooseChronicLevel(levelBox.model[index])
        }
    }

    BusyIndicator {
        objectName: "pageLoading"
        anchors.centerIn: parent
        running: page.controller.isPageLoading
        visible: running
    }

    // The visit did not open: no blank form priced at 0, but the failure and a way to try again.
    ColumnLayout {
        objectName: "openingFailed"
        anchors.centerIn: parent
        visible: page.controller.openingFailed
        spacing: Theme.sizes.gap

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "The visit could not be opened."
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
        }
        Button {
            id: openingRetry
            objectName: "openingRetry"
            Layout.alignment: Qt.AlignHCenter
            text: "Retry"
            highlighted: true
            enabled: !page.controller.isPricing
            onClicked: page.controller.retryOpening()
        }
    }

    header: PrimaryToolBar {
        visible: !page.controller.isPageLoading
        height: Theme.sizes.barHeight
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: Theme.sizes.margin
            spacing: Theme.sizes.gap
            ToolButton {
                id: backButton
                objectName: "prescriptionBack"
                text: "\u2190"
                Accessible.name: "Back"
                onClicked: Navigator.back()
                FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onPrimary }
            }
            Column {
                objectName: "chronicBlock"
                Layout.alignment: Qt.AlignVCenter
                Accessible.role: Accessible.Button
                Accessible.name: "Chronic Care"
                TapHandler { onTapped: page.controller.chronicTapped() }
                MyGenderAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    relation: page.controller.memberFavourOf
                    color: Theme.colors.onPrimary
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.controller.regNo
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.captionText
                }
            }
            Column {
                Layout.fillWidth: true
                Label {
                    objectName: "patientName"
                    text: page.controller.memberName
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: Theme.sizes.titleText
                }
                Label {
                    text: page.controller.memberFavourOf + " "
                          + page.controller.memberFavourName
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.smallText
                }
            }
            Label {
                objectName: "ageText"
                visible: !Responsive.isSmallScreen
                text: page.controller.ageText
                textFormat: Text.PlainText
            }
        }
    }

    footer: TabBar {
        id: bottomTabs
        objectName: "bottomTabs"
        visible: page.formShown
        currentIndex: page.controller.selectedIndex
        Repeater {
            model: page.controller.tabItems
            delegate: TabButton {
                id: tabButton
                required property string modelData
                required property int index
                objectName: "bottomTab_" + index
                text: modelData
                Accessible.name: modelData
                onClicked: page.controller.selectedIndex = index
                FocusRing { shown: tabButton.visualFocus; inset: 2 }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: page.formShown
        contentHeight: body.y + body.implicitHeight + Theme.sizes.gap
        // Room under the content's end where the Save button stands over the content (narrow layouts): the focus
        // keeper keeps a focused field above it, clear of the button. Wide layouts keep the button in its lane.
        bottomMargin: page.wide ? 0 : page.saveRoom
        clip: true
        ScrollBar.vertical: ScrollBar {}

        MouseArea {
            // A tap outside a field takes the focus away.
            anchors.fill: parent
            onClicked: flick.forceActiveFocus()
        }

        ColumnLayout {
            id: body
            width: flick.width - Theme.sizes.margin * 2 - page.saveLane
            x: Theme.sizes.margin
            y: Theme.sizes.gap
            spacing: Theme.sizes.gap

            Label {
                objectName: "rubricsLabel"
                text: "Rubrics / Analysis"
                font.pixelSize: 12
                Layout.bottomMargin: -Theme.sizes.gap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.sizes.gap
                TextField {
                    id: rubricField
                    background: FieldUnderline { field: rubricField }
                    objectName: "rubricsHelp"
                    Layout.preferredWidth: page.wide ? body.width / 4 : body.width - addRubric.width
                    placeholderText: "-"
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    enabled: page.controller.rubricList.length < 6
                    text: page.controller.rubricSearchText
                    Accessible.name: "Rubrics / Analysis"
                    onTextEdited: page.controller.rubricSearchText = text
                    // Enter adds the highlighted suggestion; with none shown, the typed text.
                    onAccepted: {
                        if (suggestions.count > 0 && suggestions.currentIndex >= 0)
                            page.controller.pickRubric(page.controller.rubricSuggestions[suggestions.currentIndex])
                        page.controller.addRubric()
                    }
                    // Up and Down move the highlight through the suggestions; the keyboard stays in the field.
                    Keys.onDownPressed: event => {
                        event.accepted = suggestions.count > 0
                        suggestions.incrementCurrentIndex()
                    }
                    Keys.onUpPressed: event => {
                        event.accepted = suggestions.count > 0
                        suggestions.decrementCurrentIndex()
                    }

                    Popup {
                        y: rubricField.height
                        width: Math.max(rubricField.width, 320)
                        height: Math.min(suggestions.contentHeight, 300)
                        visible: rubricField.activeFocus && suggestions.count > 0 || suggestions.activeFocus
                        padding: 0
                        ListView {
                            id: suggestions
                            objectName: "rubricSuggestions"
                            anchors.fill: parent
                            clip: true
                            model: page.controller.rubricSuggestions
                            keyNavigationEnabled: true
                            delegate: ItemDelegate {
                                id: suggestion
                                required property string modelData
                                required property int index
                                objectName: "rubricSuggestion_" + index
                                width: suggestions.width
                                text: modelData
                                // A tap leaves the keyboard in the field.
                                focusPolicy: Qt.NoFocus
                                highlighted: ListView.isCurrentItem
                                background: Rectangle {
                                    color: suggestion.highlighted ? Theme.colors.primary : "transparent"
                                }
                                contentItem: Label {
                                    text: suggestion.text
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                    color: suggestion.highlighted ? Theme.colors.onPrimary : Theme.colors.onSurface
                                }
                                onClicked: {
                                    page.controller.pickRubric(modelData)
                                    rubricField.forceActiveFocus()
                                }
                            }
                        }
                    }
                }
                RoundButton {
                    id: addRubric
                    objectName: "addRubric"
                    visible: page.controller.rubricList.length < 6
                    text: "+"
                    Accessible.name: "Add Rubric"
                    onClicked: page.controller.addRubric()
                }
                Flow {
                    id: chipFlow
                    Layout.fillWidth: true
                    spacing: Theme.sizes.gap
                    Repeater {
                        model: page.controller.rubricList
                        delegate: Button {
                            id: chip
                            required property string modelData
                            required property int index
                            objectName: "rubricChip_" + index
                            flat: true
                            width: page.fitsChips ? Math.min(implicitWidth, chipFlow.width) : implicitWidth
                            text: modelData + "  \u2715"
                            Accessible.name: "Remove " + modelData
                            contentItem: Label {
                                text: chip.text
                                textFormat: Text.PlainText
                                font: chip.font
                                color: chip.Material.foreground
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                wrapMode: Text.NoWrap
                                fontSizeMode: page.fitsChips ? Text.HorizontalFit : Text.FixedSize
                                minimumPixelSize: 8
                                // Still too long at the smallest size: cut in the middle, the remove mark kept.
                                elide: page.fitsChips ? Text.ElideMiddle : Text.ElideNone
                            }
                            onClicked: page.controller.removeRubric(index)
                        }
                    }
                }
            }

            GridLayout {
                id: formGrid
                Layout.fillWidth: true
                columns: page.wide ? 2 : 1
                columnSpacing: Theme.sizes.gap * 2

                Flow {
                    id: mainColumn
                    objectName: "mainColumn"
                    Layout.fillWidth: true
                    Layout.preferredWidth: page.wide ? body.width * 3 / 4 : body.width
                    Layout.alignment: Qt.AlignTop
                    spacing: 0
                    Repeater {
                        model: page.controller.form.fields
                        delegate: FormFieldView {
                            required property FormField modelData
                            field: modelData
                            visible: modelData.visible && !page.isSide(modelData.name)
                            width: page.wide && modelData.part === 3 ? mainColumn.width / 3 - 4 : mainColumn.width
                            // Scrolled to only when out of view: a pick that moves the focus to the next field
                            // of its row leaves the form where it is.
                            onFocusWanted: {
                                const top = mapToItem(body, 0, 0).y
                                if (top < flick.contentY || top + height > flick.contentY + flick.height)
                                    flick.contentY = Math.max(0, top - Theme.sizes.gap)
                            }
                        }
                    }
                }

                ColumnLayout {
                    id: sideColumn
                    Layout.fillWidth: true
                    Layout.preferredWidth: page.wide ? body.width / 4 : body.width
                    Layout.alignment: Qt.AlignTop
                    spacing: Theme.sizes.gap

                    // The height of what stands under the photo: its title, the last dose and the charges.
                    readonly property real restHeight: {
                        let sum = entryRow.height + spacing
                        if (doseCard.visible)
                            sum += doseCard.height + spacing
                        for (let i = 0; i < sideFields.count; ++i) {
                            const cell = sideFields.itemAt(i)
                            if (cell && cell.visible)
                                sum += cell.height + spacing
                        }
                        return sum
                    }

                    // The patient's photo, or the default picture; a tap shows it whole. Beside the form it gives
                    // up height (down to 96) where the window is low, so that the charges under it show whole
                    // above the bottom tabs.
                    Rectangle {
                        id: photo
                        objectName: "patientPhoto"
                        readonly property bool own: page.controller.photoAddress.length > 0
                        readonly property url source: own ? page.controller.photoAddress
                                                          : AppEnvironment.assetUrl("assets/images/photo1.jpg")
                        readonly property real room: flick.height - body.y - formGrid.y - Theme.sizes.gap
                        Layout.fillWidth: true
                        Layout.preferredHeight: page.wide ? Math.max(96, Math.min(170, room - sideColumn.restHeight))
                                                          : 170
                        color: Theme.colors.surfaceVariant
                        radius: Theme.sizes.radius
                        clip: true
                        Image {
                            objectName: "patientPhotoImage"
                            anchors.fill: parent
                            source: photo.source
                            fillMode: photo.own ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                            sourceSize.height: 340
                            asynchronous: true
                            Accessible.role: Accessible.Graphic
                            Accessible.name: "Patient Photo"
                            TapHandler { onTapped: page.showZoom(String(photo.source)) }
                        }
                    }
                    RowLayout {
                        id: entryRow
                        Layout.alignment: Qt.AlignHCenter
                        Label {
                            objectName: "entryTitle"
                            text: page.entryText
                            textFormat: Text.PlainText
                            font.bold: true
                            TapHandler {
                                enabled: page.copiesPatientInfo
                                onTapped: page.controller.copyPatientInfo()
                            }
                        }
                        ToolButton {
                            id: openLink
                            objectName: "openProfileLink"
                            visible: page.controller.showsProfileLink
                            enabled: page.controller.canOpenProfileLink
                            text: "\ue89e"
                            font.family: AppEnvironment.iconFamily("MaterialIcons")
                            font.pixelSize: 20
                            Accessible.name: "Open Profile Link"
                            ToolTip.visible: hovered
                            ToolTip.text: "Open Profile Link"
                            onClicked: page.controller.openProfileLink()
                            FocusRing { shown: openLink.visualFocus }
                        }
                        ToolButton {
                            id: editLink
                            objectName: "editProfileLink"
                            visible: page.controller.showsProfileLink
                            text: "\ue3c9"
                            font.family: AppEnvironment.iconFamily("MaterialIcons")
                            font.pixelSize: 20
                            Accessible.name: "Edit Profile Link"
                            ToolTip.visible: hovered
                            ToolTip.text: "Edit Profile Link"
                            onClicked: page.controller.editProfileLink()
                            FocusRing { shown: editLink.visualFocus }
                        }
                    }
                    Frame {
                        id: doseCard
                        objectName: "lastDoseCard"
                        Layout.fillWidth: true
                        visible: page.controller.hasLastDose
                        ColumnLayout {
                            width: parent.width
                            spacing: Theme.sizes.gap
                            // Two columns, a row of dividers after each row.
                            GridLayout {
                                Layout.fillWidth: true
                                columns: 2
                                rowSpacing: Theme.sizes.gap / 2
                                columnSpacing: Theme.sizes.gap
                                Column {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    Label {
                                        objectName: "doseDate"
                                        text: page.controller.doseDate
                                        textFormat: Text.PlainText
                                    }
                                    Label {
                                        text: "Last Cabin Dose"
                                        font.pixelSize: Theme.sizes.captionText
                                        color: Theme.colors.onSurfaceVariant
                                    }
                                }
                                Label {
                                    objectName: "doseMedicine"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    text: page.controller.doseMedicine
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.colors.cabinMedicine
                                    font.bold: true
                                }
                                DoseDivider { objectName: "doseDivider" }
                                DoseDivider { objectName: "doseDivider" }
                                Label {
                                    objectName: "dosePotency"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    text: page.controller.dosePotency
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    objectName: "dosePosology"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    text: page.controller.dosePosology
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                }
                                DoseDivider { objectName: "doseDivider" }
                                DoseDivider { objectName: "doseDivider" }
                            }
                            Label {
                                objectName: "doseNote"
                                Layout.fillWidth: true
                                visible: text.length > 0
                                wrapMode: Text.Wrap
                                text: page.controller.doseNote
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    Repeater {
                        id: sideFields
                        model: page.controller.form.fields
                        delegate: FormFieldView {
                            required property FormField modelData
                            field: modelData
                            visible: page.isSide(modelData.name)
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            // The earlier visits (on "Prescription" and "History").
            ColumnLayout {
                objectName: "historyList"
                Layout.fillWidth: true
                visible: page.listsVisits && page.controller.selectedIndex <= 1
                spacing: Theme.sizes.gap
                Repeater {
                    model: page.controller.tab1Data
                    delegate: PrescriptionHistoryCell { Layout.fillWidth: true }
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.controller.tab1MoreData
                    running: visible
                }
            }

            Pane {
                id: writingCard
                objectName: "writingCard"
                Layout.fillWidth: true
                visible: page.controller.selectedIndex === 2
                background: RaisedBackground { color: writingCard.Material.backgroundColor; elevation: 2 }
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.sizes.gap
                    Label {
                        text: "Writing Pad"
                        font.bold: true
                        font.pixelSize: Theme.sizes.titleText
                    }
                    WritingPadArea {
                        id: writingArea
                        Layout.fillWidth: true
                        busy: page.controller.upload.isSavingSignature
                        onSaveRequested: png => page.controller.saveWriting(png)
                    }
                    ColumnLayout {
                        objectName: "writingList"
                        Layout.fillWidth: true
                        visible: !page.controller.upload.isSavingSignature
                        spacing: Theme.sizes.gap
                        Repeater {
                            model: page.controller.tab2Data
                            delegate: WritingMediaCell {
                                Layout.fillWidth: true
                                onZoomRequested: source => page.showZoom(source)
                            }
                        }
                        BusyIndicator {
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.controller.tab2MoreData
                            running: visible
                        }
                    }
                }
            }

            Pane {
                id: reportCard
                objectName: "reportCard"
                readonly property bool before: page.controller.selectedIndex === 3
                Layout.fillWidth: true
                visible: page.controller.selectedIndex >= 3
                background: RaisedBackground { color: reportCard.Material.backgroundColor; elevation: 2 }
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.sizes.gap
                    Label {
                        objectName: "reportTitle"
                        text: reportCard.before ? "Before Report" : "After Report"
                        font.bold: true
                        font.pixelSize: Theme.sizes.titleText
                    }
                    UploadImageArea {
                        objectName: "reportUpload"
                        Layout.alignment: Qt.AlignHCenter
                        visible: !page.controller.upload.isFileUploading
                        onTapped: page.controller.uploadReports()
                    }
                    UploadingImageArea {
                        Layout.alignment: Qt.AlignHCenter
                        visible: page.controller.upload.isFileUploading
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.colors.outlineVariant
                    }
                    Repeater {
                        model: reportCard.before ? page.controller.beforeGroups : page.controller.afterGroups
                        delegate: MediaGroupCell {
                            Layout.fillWidth: true
                            list: reportCard.before ? 2 : 3
                            controller: page.controller
                            onZoomRequested: source => page.showZoom(source)
                        }
                    }
                    BusyIndicator {
                        Layout.alignment: Qt.AlignHCenter
                        visible: reportCard.before ? page.controller.tab3MoreData : page.controller.tab4MoreData
                        running: visible
                    }
                }
            }
        }
    }

    RoundButton {
        id: saveButton
        objectName: "saveButton"
        visible: page.formShown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.sizes.margin
        width: Theme.sizes.floatingButton
        height: Theme.sizes.floatingButton
        enabled: page.controller.canSave
        text: page.controller.isBusy || page.controller.isPricing ? "" : "\u2714"
        font.pixelSize: Theme.sizes.titleText
        background: Rectangle {
            radius: width / 2
            color: saveButton.enabled ? Theme.colors.primary : Theme.colors.inactive
        }
        contentItem: Label {
            text: saveButton.text
            color: Theme.colors.onPrimary
            font: saveButton.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.name: "Save"
        ToolTip.visible: hovered
        ToolTip.text: "Save"
        onClicked: page.controller.save()
        FocusRing { shown: saveButton.visualFocus; radius: width / 2 }
        BusyIndicator {
            anchors.centerIn: parent
            width: parent.width * 0.6
            height: width
            running: page.controller.isBusy || page.controller.isPricing
            visible: running
        }
    }

    // One divider cell of the last dose's table.
    component DoseDivider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.colors.outlineVariant
    }
}
