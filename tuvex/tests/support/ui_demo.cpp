/*
 * Feeds the window under test with tuner reports as if a station were being received. A set of
 * opening lines comes first, then RDS groups read from a log or, when it cannot be opened, built
 * from two fixed strings. A signal report follows each group, drawn from a generator with a fixed
 * seed so that runs can be repeated.
 */
#include "support/ui_demo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "support/ui_fixture.h"

namespace {

// Level, interference and stereo of one report: a slow, repeatable wander.
struct weather {
  unsigned seed = 12345;
  double level = 58;
  int next() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  }
  void report() {
    // One step lies between -1.25 and +1.2375, and the level is then held within 50 to 66.
    level += (next() % 200 - 100) / 80.0;
    if (level < 50) level = 50;
    if (level > 66) level = 66;
    char line[48];
    snprintf(line, sizeof(line), "Ss%.1f,%d,%d", level, next() % 6, 8 + next() % 9);
    ui_test_feed(line);
  }
};

bool parse_block(const char* text, unsigned* value) {
  if (!strncmp(text, "----", 4)) return false;
  char* end = nullptr;
  *value = static_cast<unsigned>(strtoul(std::string(text, 4).c_str(), &end, 16));
  return true;
}

// One line of the capture: four blocks, "----" for a lost one.
bool group_line(const char* line) {
  // Four blocks of four characters and three separators make 19, so reading at 5 * i stays inside
  // the line.
  if (strlen(line) < 19 || line[0] == '%') return false;
  unsigned blocks[4] = {0, 0, 0, 0};
  unsigned errors = 0;
  // Each lost block sets two bits, the first block the highest pair: losing only the second gives
  // 0x30.
  for (int i = 0; i < 4; i++)
    if (!parse_block(line + 5 * i, &blocks[i])) errors |= 3u << (6 - 2 * i);
  ui_test_group(blocks[0], blocks[1], blocks[2], blocks[3], errors);
  return true;
}

void play_capture(FILE* file, weather& w) {
  char line[256];
  while (fgets(line, sizeof(line), file)) {
    if (!group_line(line)) continue;
    ui_test_feed("PC202");
    w.report();
  }
}

// Without the capture: the station's name, its text and two AFs.
void play_made_up(weather& w) {
  const char ps[] = "BBC R2  ";
  const char rt[] = "Sounds of the 60s with Tony Blackburn                           ";
  // Each round sends 4 name groups and 16 text groups, so 80 rounds give 1600 signal reports.
  for (int round = 0; round < 80; round++) {
    for (int seg = 0; seg < 4; seg++) {
      unsigned c = seg ? 0xE203 : 0x1920;
      // Two characters share a block, the first in the high byte: "BB" becomes 0x4242.
      unsigned d = static_cast<unsigned char>(ps[2 * seg]) << 8 |
                   static_cast<unsigned char>(ps[2 * seg + 1]);
      ui_test_feed("PC202");
      ui_test_group(0xC202, 0x0400 | (10 << 5) | 0x08 | seg, c, d);
      w.report();
    }
    // Sixteen segments of four read 64 characters, which is why the text is padded with blanks.
    for (int seg = 0; seg < 16; seg++) {
      const char* p = rt + 4 * seg;
      ui_test_group(0xC202, 0x2000 | (10 << 5) | seg,
                    static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]),
                    static_cast<unsigned char>(p[2]) << 8 | static_cast<unsigned char>(p[3]));
      w.report();
    }
  }
}

}  // namespace

void ui_demo_play(const char* capture) {
  ui_test_feed(
      {"M0", "A2", "D0", "Z0", "F-1", "Y85", "Q0", "G00", "V0", "o3,1", "T89700", "PC202"});
  weather w;
  FILE* file = capture ? fopen(capture, "r") : nullptr;
  if (file) {
    play_capture(file, w);
    fclose(file);
  } else {
    play_made_up(w);
  }
}
