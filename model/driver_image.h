// The driver's writable module data, as a loader would place it. Every
// simulated boot starts from the image's load values: module globals zero or
// at their initial tables, templates unstamped.
#pragma once

namespace model {

// Puts every writable module global of the driver back to its load value.
void restoreDriverModuleData();

}  // namespace model
