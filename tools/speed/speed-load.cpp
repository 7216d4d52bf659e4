// Loads a project as lobeplot's File > Open does, and nothing else.
//   speed-load FILE          loads it (exit status 1 with the message on failure)
//   speed-load --make FILE   writes the measured project: 100 patterns of 3600 samples
#include <glib.h>

#include <cstdio>
#include <cstring>

#include "pattern-json.h"

namespace {

int make(const char* filename) {
  pattern_t* p = pattern_new();
  unsigned seed = 12345;
  for (int k = 0; k < 100; k++) {
    pattern_signal_t* s = pattern_signal_new();
    for (int i = 0; i < 3600; i++) {
      // Levels as the tuner reports them: two decimals, tens of dB.
      seed = seed * 1103515245u + 12345u;
      pattern_signal_push(s, -60.0 + static_cast<int>((seed >> 8) % 7000) / 100.0);
    }
    pattern_signal_set_finished(s);
    pattern_data_t* data = pattern_data_new(s);
    pattern_data_set_name(data, "Measurement");
    pattern_data_set_freq(data, 87500 + k * 100);
    pattern_add(p, data);
  }
  bool ok = pattern_json_save(p, filename);
  pattern_free(p);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--make") == 0) return make(argv[2]);
  if (argc != 2) {
    fprintf(stderr, "usage: speed-load [--make] FILE\n");
    return 2;
  }
  pattern_t* p = pattern_new();
  char* message = nullptr;
  bool ok = pattern_json_load(p, argv[1], &message);
  if (!ok) fprintf(stderr, "%s\n", message);
  g_free(message);
  pattern_free(p);
  return ok ? 0 : 1;
}
