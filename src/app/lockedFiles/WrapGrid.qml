import QtQuick

// The cells flow left to right in rows that wrap, aligned to the start, without space between rows.
Flow {
    flow: Flow.LeftToRight
    spacing: 0
}
