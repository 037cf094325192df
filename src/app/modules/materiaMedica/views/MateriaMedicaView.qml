pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Materia Medica": the cabin medicines that have a description. "Add New" opens the description form.
Page {
    id: page
    objectName: "materiaMedicaPage"

    required property MateriaMedicaController controller

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: MateriaCell {}
            }
        ]
    }
}
