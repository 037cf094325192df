pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Chronic Series": the clinic's series by state, without a search row; "Add New" opens the series form.
Page {
    id: page
    objectName: "chronicSeriesPage"

    required property ChronicSeriesController controller

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: ChronicSeriesCell {}
            }
        ]
    }
}
