#pragma once

namespace HVX {

// Registers the interface fonts, makes every rich-text link of the window white and
// leaves focus marks to the style sheet (FocusStyle.h).
// Call once on the interface thread, after the application object exists.
void InstallInterfaceAppearance();

}  // namespace HVX
