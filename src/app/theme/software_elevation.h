#pragma once

class QQmlEngine;

// Where Qt Quick draws without shaders (its software scene graph), a Material control with an elevation shadow
// draws its background through a shader effect, which draws nothing there: pop-ups, dialogs, menus and raised
// buttons show their text over the page. With that scene graph the engine gets a shadow effect of our own that
// draws the control itself, over a plain shadow edge.
namespace software_elevation {

// Whether the windows draw with the software scene graph.
bool softwareSceneGraph();
// Puts the plain effect in place of Material's for `engine` when the software scene graph is in use; true
// when it did.
bool install(QQmlEngine& engine);

} // namespace software_elevation
