#pragma once
// With the system's high-contrast setting on, every text and page takes the system's
// colours, which the user chose to read by; pictures stay as they are.
#include <windows.h>

namespace kolvane {

bool HighContrast();
// Text on a page: black, or the system's window text.
COLORREF TextColour();
// A page's white or grey, or the system's window colour.
COLORREF PageColour(COLORREF designed);

}  // namespace kolvane
