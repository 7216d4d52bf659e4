/*
 * Loads a recording of RDS groups for replay: the whole file is read under a size cap, then walked
 * line by line through a memory stream. Each line is either a group, ignorable, or skipped with a
 * diagnostic, so a few bad lines do not spoil a recording. The load fails only when the data
 * cannot be read or holds no group at all.
 */
#include "replay.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input-file.h"

namespace {

// The terminating zero gives -1 as well, which stops block() at the end of a short string.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One block at p: four hex digits or "----"; returns the characters used, 0 if none.
size_t block(const char* p, uint16_t* value, bool* lost) {
  if (std::strncmp(p, "----", 4) == 0) {
    *value = 0;
    *lost = true;
    return 4;
  }
  unsigned v = 0;
  for (int i = 0; i < 4; i++) {
    int d = hex_digit(p[i]);
    if (d < 0) return 0;
    v = v << 4 | static_cast<unsigned>(d);
  }
  *value = static_cast<uint16_t>(v);
  *lost = false;
  return 4;
}

}  // namespace

// group is written only on success. "C201 0408 ---- 2020" gives block[2] = 0 and lost = 4, bit i
// standing for block i.
bool sim_replay_parse_line(const std::string& line, sim_replay_group_t* group, bool* ignorable) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) end--;
  const char* p = line.c_str();
  const char* stop = p + end;
  while (p < stop && (*p == ' ' || *p == '\t')) p++;
  *ignorable = p == stop || *p == '%' || *p == '<';
  if (*ignorable) return false;

  sim_replay_group_t g = {};
  for (int i = 0; i < 4; i++) {
    // White space between blocks is optional, so sixteen digits in a row parse too.
    if (i > 0)
      while (p < stop && (*p == ' ' || *p == '\t')) p++;
    if (stop - p < 4) return false;
    bool lost;
    size_t n = block(p, &g.block[i], &lost);
    if (n == 0) return false;
    if (lost) g.lost |= static_cast<uint8_t>(1u << i);
    p += n;
  }
  // After the blocks: the end, or a time stamp or other words after white space.
  if (p < stop && *p != ' ' && *p != '\t') return false;
  *group = g;
  return true;
}

bool sim_replay_load(const char* path, std::vector<sim_replay_group_t>* groups,
                     std::vector<std::string>* diagnostics, std::string* error) {
  std::string data;
  if (!sim_read_input_file(path, SIM_REPLAY_MAX_BYTES, &data, error)) return false;
  // Caught here because fmemopen may refuse a buffer of size zero.
  if (data.empty()) {
    *error = std::string("no RDS groups in ") + path;
    return false;
  }
  FILE* f = fmemopen(data.data(), data.size(), "r");
  if (!f) {
    *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  groups->clear();
  // Two bytes more than the longest line, for the line feed and the terminating zero.
  char buffer[SIM_REPLAY_LINE_MAX + 2];
  long number = 0;
  int skipped = 0;
  // Counts every skipped line but words only the first SIM_REPLAY_DIAGNOSTICS_MAX; the total
  // follows after the loop.
  auto skip = [&](const char* why) {
    if (++skipped <= SIM_REPLAY_DIAGNOSTICS_MAX)
      diagnostics->push_back(std::string(path) + ":" + std::to_string(number) + ": " + why +
                             ", skipped");
  };
  while (std::fgets(buffer, sizeof buffer, f)) {
    number++;
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] != '\n' && !std::feof(f)) {
      // Longer than any group line: drop the rest of it unread.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      skip("line too long");
      continue;
    }
    sim_replay_group_t g;
    bool ignorable;
    if (sim_replay_parse_line(buffer, &g, &ignorable))
      groups->push_back(g);
    else if (!ignorable)
      skip("not four blocks of four hexadecimal digits");
  }
  // Must be asked before fclose, which ends the stream's life.
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (skipped > SIM_REPLAY_DIAGNOSTICS_MAX)
    diagnostics->push_back(std::string(path) + ": " + std::to_string(skipped) +
                           " lines skipped in all");
  if (read_error) {
    *error = std::string("cannot read ") + path;
    return false;
  }
  if (groups->empty()) {
    *error = std::string("no RDS groups in ") + path;
    return false;
  }
  return true;
}
