/*
 * Writes messages up to the chosen level to standard error, and turns raw lines into printable
 * text for them.
 */
#include "logging.h"

#include <cstdarg>
#include <cstdio>

std::atomic<int> sim_log_level{0};

void sim_log(int level, const char* format, ...) {
  if (sim_log_level.load(std::memory_order_relaxed) < level) return;
  // A longer message is cut to 1023 characters.
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "tuner-sim: %s\n", text);
}

std::string sim_log_escape(std::string_view line, size_t max) {
  std::string out;
  size_t n = line.size() < max ? line.size() : max;
  out.reserve(n + 8);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // The backslash is escaped too, so a typed \x0A differs from a real line feed, which becomes
    // \x0A.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  if (line.size() > n) out += "...";
  return out;
}
