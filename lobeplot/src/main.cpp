// lobeplot: antenna radiation patterns from signal samples.

#include <getopt.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dialog-run.h"
#include "pattern-batch.h"
#include "pattern-figures.h"
#include "pattern-ipc.h"
#include "pattern-json.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "platform.h"
#include "resources.h"
#include "theme-dark.h"

static struct {
  bool interactive;
  const char* filename;
  bool dark;
} args;

// The command-line modes that run without a window.
static struct {
  const char* render;  // output file of --render
  bool figures;
  int size;    // --size, 0 when not given
  bool black;  // --dark
  int format;  // --format
  bool format_given;
} batch;

enum { OPT_RENDER = 256, OPT_SIZE, OPT_DARK, OPT_FIGURES, OPT_FORMAT, OPT_OPEN };

static const struct option long_options[] = {
    {"render", required_argument, nullptr, OPT_RENDER},
    {"size", required_argument, nullptr, OPT_SIZE},
    {"dark", no_argument, nullptr, OPT_DARK},
    {"figures", no_argument, nullptr, OPT_FIGURES},
    {"format", required_argument, nullptr, OPT_FORMAT},
    {"open", no_argument, nullptr, OPT_OPEN},
    {nullptr, 0, nullptr, 0},
};

static const char* const batch_usage_text =
    "usage: lobeplot --render OUT.png|OUT.svg [--size PIXELS] [--dark] FILE...\n"
    "       lobeplot --figures [--format csv|json] FILE...\n"
    "FILE is one project file (.lobp, .lobp.gz) or pattern data files\n"
    "(.tuvexp, .ant, .msi, .csv); --size takes 350 to 3000 pixels.\n";

// A mistake on a command line that asked for a mode without a window.
static int batch_usage(const char* message) {
  fprintf(stderr, "lobeplot: %s\n%s", message, batch_usage_text);
  return PATTERN_BATCH_USAGE;
}

static int run_batch(int nfiles, char** files, bool window_options) {
  if (batch.render && !*batch.render) return batch_usage("--render needs an output file");
  if (batch.render && batch.figures)
    return batch_usage("--render and --figures exclude each other");
  if (window_options) return batch_usage("-i and -d are options of the window");
  if (batch.figures && (batch.size || batch.black))
    return batch_usage("--size and --dark go with --render");
  if (batch.render && batch.format_given) return batch_usage("--format goes with --figures");
  if (batch.size < 0) return batch_usage("--size takes 350 to 3000 pixels");
  if (batch.format < 0) return batch_usage("--format takes csv or json");
  if (nfiles == 0) return batch_usage("no file given");
  if (batch.render) {
    for (int i = 0; i < nfiles; i++)
      if (nfiles > 1 && pattern_batch_is_project(files[i]))
        return batch_usage("a project file is rendered on its own");
    return pattern_batch_render(batch.render, batch.size, batch.black, files, nfiles, stderr);
  }
  return pattern_batch_figures(batch.format, files, nfiles, stdout, stderr);
}

// A whole number within the plot's sizes, else -1.
static int parse_size(const char* text) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end || v < 350 || v > 3000) return -1;
  return static_cast<int>(v);
}

static const char* const usage_text =
    "lobeplot 1.1.1-git - antenna pattern plotting and analysis software\n"
    "usage: lobeplot [-i] [-d] project\n"
    "options:\n"
    "  -i  interactive console mode\n"
    "  -d  prefer dark theme\n";

// Files handed over by the desktop (--open): a project is loaded, the rest
// imported once the window is up, so that an import error shows over it.
static bool open_files;
static GSList* imports;

static gboolean import_opened(gpointer data) {
  // The window may have gone before this ran.
  pattern_ui_t* ui = pattern_get_ui(static_cast<pattern_t*>(data));
  if (ui && !dialog_run_quitting()) pattern_ui_read(ui, imports);
  g_slist_free(imports);
  imports = nullptr;
  return G_SOURCE_REMOVE;
}

// Runs once no dialog's loop is left: nothing a dialog's caller still uses is freed under it.
static void close_window(gpointer data) {
  auto* p = static_cast<pattern_t*>(data);
  if (pattern_get_ui(p)) pattern_ui_quit(pattern_get_ui(p));
}

// A termination request from the session ends every open dialog, then closes the window
// the normal way (without the unsaved-changes question), so the control stream still says
// goodbye and the platform glue is released. Repeats change nothing.
static gboolean on_terminate(gpointer data) {
  dialog_run_quit(close_window, data);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  pattern_t* p = pattern_new();

  gtk_disable_setlocale();
  // GTK's own options first, without a display, so -h works anywhere.
  gtk_parse_args(&argc, &argv);

  int c;
  bool bad_batch_option = false, bad_option = false;
  while ((c = getopt_long(argc, argv, "hid", long_options, nullptr)) != -1) {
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
      case OPT_RENDER:
        batch.render = optarg;
        break;
      case OPT_SIZE:
        batch.size = parse_size(optarg);
        break;
      case OPT_DARK:
        batch.black = true;
        break;
      case OPT_FIGURES:
        batch.figures = true;
        break;
      case OPT_OPEN:
        open_files = true;
        break;
      case OPT_FORMAT:
        batch.format_given = true;
        batch.format = strcmp(optarg, "csv") == 0    ? PATTERN_FIGURES_CSV
                       : strcmp(optarg, "json") == 0 ? PATTERN_FIGURES_JSON
                                                     : -1;
        break;
      default:
        // The window ignores an unknown option, as it always has; the modes without a window
        // take it, or a value missing after one of their options, as a usage error.
        if (optopt >= OPT_RENDER) bad_batch_option = true;
        bad_option = true;
        break;
    }
  }
  bool batch_options = batch.size || batch.black || batch.format_given;
  if (batch.render || batch.figures || batch_options || bad_batch_option) {
    pattern_free(p);
    if (bad_option) return batch_usage("unknown option or missing value");
    if (!batch.render && !batch.figures)
      return batch_usage("--size, --dark and --format need --render or --figures");
    // No window and no display: the platform glue only registers the plot's font.
    platform_init();
    int status = open_files ? batch_usage("--open is an option of the window")
                            : run_batch(argc - optind, argv + optind, args.interactive || args.dark);
    platform_cleanup();
    return status;
  }
  if (open_files) {
    for (int i = optind; i < argc; i++) {
      if (!pattern_batch_is_project(argv[i]))
        imports = g_slist_append(imports, argv[i]);
      else if (!args.filename)
        args.filename = argv[i];
      else
        fprintf(stderr, "lobeplot: one project at a time, %s not opened\n", argv[i]);
    }
  } else if (argc - optind == 1) {
    args.filename = argv[optind];
  }

  theme_dark_prepare("lobeplot", args.dark);
  gtk_init(&argc, &argv);
  theme_dark_done();
  resources_init();
  platform_init();
  if (args.dark) theme_prefer_dark(true);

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
  if (imports) g_idle_add(import_opened, p);
  if (args.interactive) pattern_ipc_init(p);
  gtk_main();

  platform_cleanup();
  if (args.interactive) pattern_ipc_cleanup();
  pattern_free(p);
  return 0;
}
