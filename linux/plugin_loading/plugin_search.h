// Where the host looks for plugin files when none is named.
#ifndef LINUX_PLUGIN_LOADING_PLUGIN_SEARCH_H
#define LINUX_PLUGIN_LOADING_PLUGIN_SEARCH_H

#include <string>
#include <vector>

namespace host {

// Every "*.ksp" file in the folders of KESTOVAR_PLUGIN_PATH (colon
// separated; empty entries and folders that cannot be read are skipped), or,
// when that variable is unset or empty, in the folder of the host's own
// executable and then in the folder an install puts plugins in, relative to
// it (bin/../lib/kestovar/plugins). Within a folder in name order, folders
// in the given order.
std::vector<std::string> FindPluginFiles();

// The folders FindPluginFiles looks in, in its order.
std::vector<std::string> PluginSearchFolders();

// "no plugin files (*.ksp) in /a, /b (...)": what to say when none was found.
std::string NoPluginFilesMessage();

}  // namespace host

#endif
