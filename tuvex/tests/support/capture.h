#pragma once
// Lines of the RDS captures tests replay (RDS Spy's .spy files and .rds
// logs): four hex blocks, "----" for a block that was lost.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
