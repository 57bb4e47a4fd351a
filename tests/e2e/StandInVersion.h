#pragma once
// The version of the stand-in redistributable: its version resource states it, and it
// records the runtime under it once it "installed".
#define KOLVANE_STANDIN_MAJOR 14
#define KOLVANE_STANDIN_MINOR 40
#define KOLVANE_STANDIN_BUILD 33810
#define KOLVANE_STANDIN_VERSION_TEXT "14.40.33810.0"
