#pragma once
// Messages a headless test display gives with nothing wrong in the program,
// let through by name; shared by the tests' log guard and the fuzzers.

#include <cstring>

struct log_harmless_t {
  const char* domain;  // null: any
  const char* part;    // a part of the message
};

inline constexpr log_harmless_t log_harmless_messages[] = {
    // Xvfb has no accessibility bus (tests set NO_AT_BRIDGE, but a program
    // started by one may still look for it).
    {nullptr, "Couldn't connect to accessibility bus"},
    {nullptr, "Error retrieving accessibility bus address"},
};

inline bool log_harmless(const char* domain, const char* message) {
  for (const log_harmless_t& h : log_harmless_messages)
    if ((!h.domain || (domain && !strcmp(domain, h.domain))) && message && strstr(message, h.part))
      return true;
  return false;
}
