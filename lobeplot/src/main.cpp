// lobeplot: antenna radiation patterns from signal samples.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>

#include "pattern-ipc.h"
#include "pattern-json.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "platform.h"
#include "resources.h"

static struct {
  bool interactive;
  const char* filename;
  bool dark;
} args;

static const char* const usage_text =
    "lobeplot 1.1.1-git - antenna pattern plotting and analysis software\n"
    "usage: lobeplot [-i] [-d] project\n"
    "options:\n"
    "  -i  interactive console mode\n"
    "  -d  prefer dark theme\n";

// A termination request from the session closes the window the normal way, so the
// control stream still says goodbye and the platform glue is released.
static gboolean on_terminate(gpointer data) {
  auto* p = static_cast<pattern_t*>(data);
  if (pattern_get_ui(p)) pattern_ui_quit(pattern_get_ui(p));
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  pattern_t* p = pattern_new();

  gtk_disable_setlocale();
  // GTK's own options first, without a display, so -h works anywhere.
  gtk_parse_args(&argc, &argv);

  int c;
  while ((c = getopt(argc, argv, "hid")) != -1) {
    switch (c) {
      case 'h':
        fputs(usage_text, stdout);
        pattern_free(p);
        return 0;
      case 'i':
        args.interactive = true;
        break;
      case 'd':
        args.dark = true;
        break;
      default:
        break;
    }
  }
  if (argc - optind == 1) args.filename = argv[optind];

  gtk_init(&argc, &argv);
  resources_init();
  platform_init();
  if (args.dark)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  if (args.filename) {
    char* error = nullptr;
    if (!pattern_json_load(p, args.filename, &error)) {
      fprintf(stderr, "Error: %s\n", error ? error : "");
      g_free(error);
    }
  }

  // Handled on the main loop, which runs only once the window is there.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_terminate, p);
  pattern_ui(p);
  if (args.interactive) pattern_ipc_init(p);
  gtk_main();

  platform_cleanup();
  if (args.interactive) pattern_ipc_cleanup();
  pattern_free(p);
  return 0;
}
