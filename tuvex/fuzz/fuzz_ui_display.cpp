// Feeds arbitrary bytes through the tuner's line parser and handlers into a
// real main window, with a link standing in so that the control
// synchronisation runs too, and draws the signal graph onto an image surface
// after each input. Any GLib critical or warning stops the run, as a crash
// would. Needs a display (the test command's Xvfb).

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../tests/support/log_harmless.h"
#include "conf.h"
#include "resources.h"
#include "tuner-callbacks.h"
#include "tuner.h"
#include "ui-tuner-update.h"
#include "ui-window.h"
#include "ui.h"

namespace {

void dispatch(void*, GSourceFunc handler, gpointer data) { handler(data); }
const tuner_sink_t sink = {dispatch, nullptr};

// A link whose commands go nowhere: closed, so every write is refused.
tuner_thread_t link_to_nowhere;

GLogWriterOutput fatal_writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  GLogWriterOutput out = g_log_writer_default(level, fields, n, nullptr);
  if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) return out;
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < n; i++) {
    if (!strcmp(fields[i].key, "GLIB_DOMAIN")) domain = static_cast<const char*>(fields[i].value);
    if (!strcmp(fields[i].key, "MESSAGE")) message = static_cast<const char*>(fields[i].value);
  }
  if (!log_harmless(domain, message)) abort();
  return out;
}

void quit_hook() {}
void dialog_hook(GtkMessageType, const char*, const char*) {}
gboolean question_hook(const char*) { return TRUE; }

void draw_graph() {
  // Labels changed by the input ask for a new layout first, as the next
  // frame would do.
  gtk_container_check_resize(GTK_CONTAINER(ui.window));
  const int width = std::max(1, gtk_widget_get_allocated_width(ui.graph));
  const int height = std::max(1, gtk_widget_get_allocated_height(ui.graph));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(ui.graph, cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_writer_func(fatal_writer, nullptr, nullptr);
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) {
    fprintf(stderr, "fuzz_ui_display: needs a display (run it under Xvfb)\n");
    abort();
  }
  // Commands are logged on standard output, once per write: not wanted here.
  if (!freopen("/dev/null", "w", stdout)) abort();
  icons_register();
  ui_dialog_hook = dialog_hook;
  ui_question_hook = question_hook;
  ui_quit_hook = quit_hook;
  conf_secret_enabled = false;
  char* dir = g_dir_make_tmp("tuvex-fuzz-XXXXXX", nullptr);
  char* path = g_build_filename(dir, "tuvex.conf", nullptr);
  conf_init(path);
  g_unlink(path);
  g_rmdir(dir);
  g_free(path);
  g_free(dir);
  ui_init();

  link_to_nowhere.handle = -1;
  link_to_nowhere.type = TUNER_THREAD_SOCKET;
  link_to_nowhere.closed = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tuner_lines_t lines;
  lines.pos = 0;
  tuner.thread = &link_to_nowhere;
  tuner_lines_feed(&lines, reinterpret_cast<const char*>(data), size, &sink, nullptr);
  tuner.thread = &link_to_nowhere;  // a handler may have cleared it
  update_service(nullptr);          // the control synchronisation, as its timer would
  for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); i++) {
  }
  draw_graph();
  // The link ends with the stream.
  tuner.thread = nullptr;
  tuner_clear_all();
  return 0;
}
