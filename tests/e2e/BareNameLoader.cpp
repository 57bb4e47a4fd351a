// Loads the library riched20 by its bare name, as system code does, and ends: 0 when it
// was loaded. Beside a planted copy, and told to prefer that one, it loads the planted copy.
#include <windows.h>

int main() {
    return LoadLibraryA("riched20.dll") ? 0 : 1;
}
