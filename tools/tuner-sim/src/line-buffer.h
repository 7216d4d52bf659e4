#pragma once
// Splits a byte stream into lines with a fixed memory bound: a line longer
// than the limit keeps its first `limit` bytes and the rest up to the line
// feed is dropped. A carriage return before the line feed is removed, so
// terminal programs that send CR LF work too.

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr size_t SIM_LINE_CAPACITY = 1024;

struct sim_line_t {
  std::array<char, SIM_LINE_CAPACITY> data{};
  size_t length = 0;
  size_t limit = SIM_LINE_CAPACITY;  // at most SIM_LINE_CAPACITY
  bool overflow = false;             // the current line was cut
};

// Return false to stop feeding after this line.
typedef bool (*sim_line_callback_t)(void* user, std::string_view line, bool overflow);

// Feeds n bytes; calls back for every complete line. Returns how many bytes
// were consumed: n, or fewer when the callback asked to stop.
size_t sim_line_feed(sim_line_t* buffer, const char* bytes, size_t n, sim_line_callback_t callback,
                     void* user);

void sim_line_reset(sim_line_t* buffer, size_t limit);
