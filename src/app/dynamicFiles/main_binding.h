#pragma once

// The registration that runs before the first page is built: the global and dashboard controllers for the
// whole run, and the builders of every other controller.
namespace MainBinding {
void dependencies();
}
