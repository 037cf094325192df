pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Calendar & Payment": the clinic calendar from today on (tab 1, no search) and the payment methods (tab 2,
// with search). "Add New" opens the selected tab's add form: a whole year for the calendar.
Page {
    id: page
    objectName: "packPaymentsPage"

    required property PackPaymentsController controller

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: CalendarDayCell {}
            },
            MyTab2DisplayArea {
                tab: page.controller.tab2State
                showSearch: true
                showFilter: false
                delegate: PaymentMethodCell {}
            }
        ]
    }
}
