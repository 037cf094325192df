import QtQuick

GridCell { small: 12; medium: 6; large: 6 }
