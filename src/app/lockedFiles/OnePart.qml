import QtQuick

GridCell { small: 12; medium: 12; large: 12 }
