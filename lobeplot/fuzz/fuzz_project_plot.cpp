// Arbitrary project file content (plain or gzip) loaded and drawn onto an image
// surface, so that every value a file can bring reaches the plot's arithmetic.

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pattern-json.h"
#include "pattern-plot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz-project-plot", 0);
  static char path[64];
  // The plot is drawn at the project's size; a small surface clips it, which keeps the
  // runs short without skipping any of the arithmetic.
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 350, 350);
  if (fd < 0) return 0;
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  pattern_t* p = pattern_new();
  char* message = nullptr;
  if (pattern_json_load(p, path, &message)) {
    for (bool normalize : {true, false}) {
      pattern_set_normalize(p, normalize);
      cairo_t* cr = cairo_create(surface);
      pattern_plot(cr, p);
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) __builtin_trap();  // drawing never fails
      cairo_destroy(cr);
    }
  } else if (!message) {
    __builtin_trap();  // a failed load always says why
  }
  g_free(message);
  pattern_free(p);
  return 0;
}
