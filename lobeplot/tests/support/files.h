#pragma once
// Files as tests read them back.

#include <glib.h>

#include <fstream>
#include <string>

// The file's bytes, or "" when it cannot be read.
inline std::string slurp(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
  std::string out(text, length);
  g_free(text);
  return out;
}

// The first n bytes (fewer when the file is shorter), for a format's magic.
inline std::string head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}
