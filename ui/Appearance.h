#pragma once

namespace HVX {

// Registers the interface fonts and makes every rich-text link of the window white.
// Call once on the interface thread, after the application object exists.
void InstallInterfaceAppearance();

}  // namespace HVX
