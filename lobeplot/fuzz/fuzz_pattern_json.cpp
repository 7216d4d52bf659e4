// The project loader on arbitrary file content (plain or gzip), followed by
// the reads a loaded project gets: read-outs, interpolation, a save's document.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pattern-json.h"
#include "pattern-misc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz-project", 0);
  static char path[64];
  if (fd < 0) return 0;
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  pattern_t* p = pattern_new();
  char* message = nullptr;
  if (pattern_json_load(p, path, &message)) {
    for (double angle : {0.0, 93.7, 359.9}) g_free(pattern_misc_info_all(p, angle));
    GtkTreeModel* model = GTK_TREE_MODEL(pattern_get_model(p));
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      pattern_data_t* d = nullptr;
      gtk_tree_model_get(model, &iter, PATTERN_COLUMN_DATA, &d, -1);
      pattern_signal_t* s = pattern_data_get_signal(d);
      int count = pattern_signal_count(s);
      for (int i = 0; i < count && i < 32; i++) {
        pattern_signal_get_sample(s, -i);
        // As the plot reads it: display index i - rotate, reduced in 64 bits.
        int64_t display = (static_cast<int64_t>(i) - pattern_signal_get_rotate(s)) % count;
        pattern_signal_get_sample_interp(s, static_cast<int>(display), 0.25);
      }
      pattern_signal_rotate(s, count / 18 + 1);
    }
  } else if (!message) {
    __builtin_trap();  // a failed load always says why
  }
  g_free(message);
  pattern_free(p);
  return 0;
}
