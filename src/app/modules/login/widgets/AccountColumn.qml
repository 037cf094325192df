import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The content of an account page: centred, its logo smaller on a low window and scrolling when even that is too
// low, 60 % of the width on a desktop-wide window, 90 % on a tablet-wide one and the whole width otherwise. A tap
// outside the fields takes the keyboard focus away.
WrapPageWithUnfocusSafeArea {
    id: area

    default property alias items: column.data
    readonly property real columnWidth: width * (Responsive.isDesktop ? 0.6 : (Responsive.isTablet ? 0.9 : 1))

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        // What the column lays out, taller than the page only when the logo has shrunk as far as it goes.
        contentHeight: Math.max(height, column.y + column.childrenRect.y + column.childrenRect.height + 20)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.max(0, area.columnWidth - 20)
            // As high as the page leaves it: a low window shrinks the logo before the page scrolls.
            height: Math.min(implicitHeight, flick.height - 40)
            x: (flick.width - width) / 2
            y: Math.max(20, (flick.height - height) / 2)
            spacing: 12
        }
    }
}
