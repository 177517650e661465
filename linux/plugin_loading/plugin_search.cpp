/*
 * Works out which folders may hold plugin files and lists the files in them. SearchFolders reads
 * the environment afresh on each call and decides between its list and the folders around the
 * executable; the three public functions build on it, so the search and the message for an empty
 * result follow the same rule.
 */
#include "linux/plugin_loading/plugin_search.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef KESTOVAR_PLUGINS_FROM_HOST
#error "KESTOVAR_PLUGINS_FROM_HOST: the installed plugins' folder from the installed host's"
#endif

namespace host {
namespace {

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("KESTOVAR_PLUGIN_PATH");
  if (path != nullptr && path[0] != '\0') {
    std::string list = path;
    size_t start = 0;
    // "a::b" gives a and b: the empty piece between the colons has end equal to start. At the last
    // piece end is the list's size, so start moves past it and the loop ends.
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return folders;
  }
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path own = executable.parent_path();
    folders.push_back(own.string());
    folders.push_back((own / KESTOVAR_PLUGINS_FROM_HOST).lexically_normal().string());
  }
  return folders;
}

std::vector<std::string> PluginFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // With an error code, file system errors do not throw: a missing folder gives an empty list, and
  // an error midway keeps the files found so far.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    if (path.extension() == ".ksp") files.push_back(path.string());
  }
  // A directory is read in no fixed order; sorting makes the loading order repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::string> PluginSearchFolders() {
  return SearchFolders();
}

std::string NoPluginFilesMessage() {
  std::string folders;
  for (const std::string& folder : SearchFolders()) {
    folders += (folders.empty() ? "" : ", ") + folder;
  }
  const char* path = std::getenv("KESTOVAR_PLUGIN_PATH");
  const bool from_path = path != nullptr && path[0] != '\0';
  return "no plugin files (*.ksp) in " + (folders.empty() ? std::string("no folder") : folders) +
         (from_path ? " (the folders of KESTOVAR_PLUGIN_PATH)"
                    : " (the host's own folder and where an install puts plugins; set "
                      "KESTOVAR_PLUGIN_PATH or name one with --plugin)");
}

std::vector<std::string> FindPluginFiles() {
  std::vector<std::string> files;
  for (const std::string& folder : SearchFolders()) {
    for (std::string& file : PluginFilesIn(folder)) files.push_back(std::move(file));
  }
  return files;
}

}  // namespace host
