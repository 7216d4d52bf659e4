#pragma once
// Files and pipes as tests read them: a whole file, its complete lines, and
// one line from a child's output within a time.

#include <glib.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

// The file's bytes, or "" when it cannot be read.
inline std::string read_file(const std::string& path) {
  char* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
  std::string out(text, length);
  g_free(text);
  return out;
}

// The lines ended by '\n'; a last line without one is left out.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Reads one line (without its '\n') from fd within timeout_ms; false on
// time out or end of file.
inline bool read_line(int fd, std::string* line, int timeout_ms) {
  line->clear();
  gint64 end = g_get_monotonic_time() + timeout_ms * 1000;
  for (;;) {
    int left = static_cast<int>((end - g_get_monotonic_time()) / 1000);
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}
