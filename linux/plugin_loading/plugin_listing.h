// What `kestovar --list` prints: each plugin's record, commands and
// constants, one item a line. Texts are quoted so that blanks at their ends
// show.
#ifndef LINUX_PLUGIN_LOADING_PLUGIN_LISTING_H
#define LINUX_PLUGIN_LOADING_PLUGIN_LISTING_H

#include <cstdio>

#include "linux/plugin_loading/plugin_loader.h"

namespace host {

void PrintPluginList(std::FILE* out, const PluginSet& plugins);

}  // namespace host

#endif
