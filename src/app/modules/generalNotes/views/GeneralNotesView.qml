pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Notes": the clinic's notes by title, with the search row; "Add New" opens the note form.
Page {
    id: page
    objectName: "generalNotesPage"

    required property GeneralNotesController controller

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: true
                showFilter: false
                delegate: GeneralNoteCell {}
            }
        ]
    }
}
