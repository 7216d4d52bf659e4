#pragma once
// Folders a test makes for itself under the system's temporary folder.

#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A new folder named after pattern (ending in XXXXXX); "" when none could
// be made.
inline std::string make_temp_dir(const char* pattern) {
  char* d = g_dir_make_tmp(pattern, nullptr);
  std::string dir = d ? d : "";
  g_free(d);
  return dir;
}

// Removes the folder and all it holds, as far as it can.
inline void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
