// Loads a project as lobeplot's File > Open does, and nothing else.
//   speed-load FILE          loads it (exit status 1 with the message on failure)
//   speed-load --make FILE   writes the measured project: 100 patterns of 3600 samples
//   speed-load --make-patterns DIR
//                            writes ten 360-sample pattern files p0.tuvexp ...
//                            p9.tuvexp into DIR, the measured render
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_patterns.h"
#include "pattern-export.h"
#include "pattern-json.h"

namespace {

int make(const char* filename) {
  pattern_t* p = bench_large_project();
  bool ok = pattern_json_save(p, filename);
  pattern_free(p);
  return ok ? 0 : 1;
}

int make_patterns(const char* dir) {
  for (int n = 0; n < 10; n++) {
    pattern_data_t* d = bench_pattern(n);
    std::string name = std::string(dir) + "/p" + std::to_string(n) + ".tuvexp";
    bool ok = pattern_export(d, name.c_str());
    pattern_data_free(d);
    if (!ok) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--make") == 0) return make(argv[2]);
  if (argc == 3 && strcmp(argv[1], "--make-patterns") == 0) return make_patterns(argv[2]);
  if (argc != 2) {
    fprintf(stderr, "usage: speed-load [--make] FILE | --make-patterns DIR\n");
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
