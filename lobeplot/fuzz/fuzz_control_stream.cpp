// Arbitrary bytes as the control stream on a pipe, taken in by the main loop line by line
// with the project drawn onto an image surface after each line.

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pattern-ipc.h"
#include "pattern-plot.h"

namespace {

void drain() {
  for (int i = 0; i < 64 && g_main_context_pending(nullptr); i++)
    g_main_context_iteration(nullptr, FALSE);
}

void draw(pattern_t* p, cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  pattern_plot(cr, p);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) __builtin_trap();
  cairo_destroy(cr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* out = fopen("/dev/null", "w");
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 350, 350);
  int fds[2];
  if (!out || pipe(fds) != 0) return 0;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  pattern_t* p = pattern_new();
  pattern_ipc_init_fd(p, fds[0], out);

  const char* text = reinterpret_cast<const char*>(data);
  size_t at = 0;
  while (at < size) {
    const char* nl = static_cast<const char*>(memchr(text + at, '\n', size - at));
    size_t end = nl ? static_cast<size_t>(nl - text) + 1 : size;
    while (at < end) {
      ssize_t n = write(fds[1], text + at, end - at);
      if (n > 0) at += static_cast<size_t>(n);
      drain();
    }
    draw(p, surface);
  }
  close(fds[1]);
  drain();
  draw(p, surface);
  pattern_ipc_cleanup();
  pattern_free(p);
  return 0;
}
