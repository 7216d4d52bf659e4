#pragma once
// Lines of the RDS captures tests replay (RDS Spy's .spy files and .rds
// logs): four hex blocks, "----" for a block that was lost.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The long captures of real stations may not be copied into the project: the
// test command names their folder in TUVEX_RDS_CAPTURES when it has them.
inline const char* const captures_unset =
    "TUVEX_RDS_CAPTURES not set: the station captures may not be copied into the project";

// The capture's path in that folder, or "" when no folder is named.
inline std::string capture_path(const std::string& file) {
  const char* dir = std::getenv("TUVEX_RDS_CAPTURES");
  return dir && *dir ? std::string(dir) + "/" + file : "";
}

inline bool captures_named() { return !capture_path("").empty(); }

struct capture_group_t {
  unsigned blocks[4];  // 0 where lost
  bool lost[4];
  std::string text;  // the four blocks as written, one space apart
};

// The group of a capture line; false for lines that hold none (empty ones,
// '%' notes, '<' headers, anything without four words).
inline bool capture_group(const std::string& line, capture_group_t* g) {
  char b[4][8];
  if (line.empty() || line[0] == '%' || line[0] == '<' ||
      std::sscanf(line.c_str(), "%7s %7s %7s %7s", b[0], b[1], b[2], b[3]) != 4)
    return false;
  g->text = std::string(b[0]) + " " + b[1] + " " + b[2] + " " + b[3];
  for (int i = 0; i < 4; i++) {
    g->lost[i] = std::strcmp(b[i], "----") == 0;
    g->blocks[i] = g->lost[i] ? 0 : static_cast<unsigned>(std::strtoul(b[i], nullptr, 16));
  }
  return true;
}
