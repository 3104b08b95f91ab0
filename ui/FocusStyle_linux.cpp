#include "ui/FocusStyle.h"

namespace HVX {

void InstallSheetFocusStyle()
{
    // Linux keeps its look: its style (Fusion) draws no dotted frame, only a light
    // tint, and that only once the keyboard has moved the focus.
}

}  // namespace HVX
