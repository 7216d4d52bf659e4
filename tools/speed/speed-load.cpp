// Loads a project as lobeplot's File > Open does, and nothing else.
//   speed-load FILE          loads it (exit status 1 with the message on failure)
//   speed-load --make FILE   writes the measured project: 100 patterns of 3600 samples
#include <glib.h>

#include <cstdio>
#include <cstring>

#include "bench_patterns.h"
#include "pattern-json.h"

namespace {

int make(const char* filename) {
  pattern_t* p = bench_large_project();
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
