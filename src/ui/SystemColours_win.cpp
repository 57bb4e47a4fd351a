/*
 * Each call asks the system afresh whether high contrast is on; a failed query counts as off,
 * keeping black text and the designed page colour.
 */
#include "ui/SystemColours_win.h"

namespace kolvane {

bool HighContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

COLORREF TextColour() {
    return HighContrast() ? GetSysColor(COLOR_WINDOWTEXT) : RGB(0, 0, 0);
}

COLORREF PageColour(COLORREF designed) {
    return HighContrast() ? GetSysColor(COLOR_WINDOW) : designed;
}

}  // namespace kolvane
