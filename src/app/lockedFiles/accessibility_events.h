#pragma once

class QAccessibleEvent;

// What the accessibility bridge hears, sorted once for the whole program.
//
// A torn-down item gives its child items up (Qt Quick sets their parent to none), and an item without a parent
// counts as shown: the children of a hidden item (a closed pop-up's rows, a dialog's contents, a hidden part of a
// page) turn from hidden to shown inside the destructor, and each one the bridge knows is reported shown. With a
// screen reader listening, the bridge reads those half-destroyed items and the program ends. No person can reach
// an item that has left its window, so nothing about such an item is passed on, whatever page, dialog or list it
// was torn down with; only its removal is, so that the bridge forgets it.
namespace accessibility_events {

// Puts the sorting in front of the bridge (and of any handler installed before it); a second call does nothing.
void install();

// Whether `event` reaches the bridge.
bool reachesBridge(const QAccessibleEvent& event);

} // namespace accessibility_events
