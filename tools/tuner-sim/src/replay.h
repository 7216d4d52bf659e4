#pragma once
// Recorded RDS sessions for the tuned station to carry again: RDS Spy logs,
// RDS Surveyor logs and plain lines of four hexadecimal blocks.

#include <cstdint>
#include <string>
#include <vector>

struct sim_replay_group_t {
  uint16_t block[4];  // A, B, C, D
  uint8_t lost;       // bit i set: block i was not received ("----")
};

// Longest line taken; a longer one is skipped.
inline constexpr size_t SIM_REPLAY_LINE_MAX = 1024;
// Diagnostics written for skipped lines before only their number is told.
inline constexpr int SIM_REPLAY_DIAGNOSTICS_MAX = 20;

// One line (without its line end): true and the group when it holds one;
// false for a line that is not a group. Comments ("%"), headers ("<") and
// empty lines are not groups either, but not errors: ignorable says which.
bool sim_replay_parse_line(const std::string& line, sim_replay_group_t* group, bool* ignorable);

// Reads a recording line by line. Every malformed or over-long line is skipped
// with a diagnostic naming its line number (written to `diagnostics`, the first
// SIM_REPLAY_DIAGNOSTICS_MAX of them, then one with the count). False with a
// message when the file cannot be read or holds no group.
bool sim_replay_load(const char* path, std::vector<sim_replay_group_t>* groups,
                     std::vector<std::string>* diagnostics, std::string* error);
