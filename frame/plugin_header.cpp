// What the host recognises the plugin file by. Nothing in the plugin refers
// to either object, so both are marked to be kept by compiler and linker.
#include "frame/entry_points.h"

extern "C" {

__attribute__((used, retain, aligned(4))) const PluginHeader PluginFileHeader = {
    {'K', 'E', 'S', 'T', 'O', 'V', 'A', 'R'},
    PLUGIN_HEADER_VERSION,
    &FindEntry,
};

// Found by the system's version tools through its "$VER: " marker.
__attribute__((used, retain)) const char VersionText[] =
    "$VER: printer.ksp 1.0 (12.02.22) [MorphOS]";

}  // extern "C"

static_assert(sizeof(VersionText) == 42 + 1);
