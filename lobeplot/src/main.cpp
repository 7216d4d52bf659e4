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
#include <string>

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

enum {
  OPT_RENDER = 256,
  OPT_SIZE,
  OPT_DARK,
  OPT_FIGURES,
  OPT_FORMAT,
  OPT_OPEN,
  OPT_HELP,
  OPT_VERSION
};

static const struct option long_options[] = {
    {"render", required_argument, nullptr, OPT_RENDER},
    {"size", required_argument, nullptr, OPT_SIZE},
    {"dark", no_argument, nullptr, OPT_DARK},
    {"figures", no_argument, nullptr, OPT_FIGURES},
    {"format", required_argument, nullptr, OPT_FORMAT},
    {"open", no_argument, nullptr, OPT_OPEN},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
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

// The picture formats by the output name: PNG or SVG, and PNG for a name without an extension.
static bool render_extension_known(const char* out) {
  const char* base = strrchr(out, '/');
  const char* dot = strrchr(base ? base + 1 : out, '.');
  return !dot || g_ascii_strcasecmp(dot, ".png") == 0 || g_ascii_strcasecmp(dot, ".svg") == 0;
}

static int run_batch(int nfiles, char** files, bool window_options) {
  if (batch.render && !*batch.render) return batch_usage("--render needs an output file");
  if (batch.render && !render_extension_known(batch.render))
    return batch_usage("--render writes .png or .svg files");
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
    // The picture would replace the file it is drawn from.
    for (int i = 0; i < nfiles; i++)
      if (pattern_batch_same_file(batch.render, files[i]))
        return batch_usage(
            (std::string("the output file is one of the inputs: ") + files[i]).c_str());
    return pattern_batch_render(batch.render, batch.size, batch.black, files, nfiles, stderr);
  }
  return pattern_batch_figures(batch.format, files, nfiles, stdout, stderr);
}

// What getopt_long's result c says about the argument it stopped at.
static std::string option_mistake(int c, const char* arg) {
  std::string name = arg;
  size_t eq = name.find('=');
  if (name.rfind("--", 0) == 0 && eq != std::string::npos) name.resize(eq);
  // A short option is named by its letter: it may stand inside a group such as -ix.
  if (optopt > 0 && optopt < OPT_RENDER) name = std::string("-") + static_cast<char>(optopt);
  if (c == ':') return "option " + name + " needs a value";
  if (optopt >= OPT_RENDER) return "option " + name + " takes no value";
  return "unknown option " + name;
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

// --help: the short text of -h, then every other way to start the program.
static const char* const help_more_text =
    "  -h  print the short usage text and exit\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "  --open FILE...\n"
    "      open files as the file manager does: a project file is loaded,\n"
    "      any other file is imported as pattern data\n"
    "without a window (no display needed):\n";
static const char* const help_batch_text =
    "  --render OUT  draw the plot into OUT, a PNG file or an SVG file (.svg)\n"
    "  --size PIXELS the picture's size, 350 to 3000\n"
    "  --dark        draw on black\n"
    "  --figures     print the antenna figures of every pattern\n"
    "  --format      csv (the default, with a header line) or json\n"
    "exit status: 0 success, 1 a file cannot be read or written, 2 a usage error\n";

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
  bool bad_batch_option = false, help = false, version = false;
  std::string bad_option;  // the first mistake, reported on one line
  opterr = 0;
  while ((c = getopt_long(argc, argv, ":hid", long_options, nullptr)) != -1) {
    switch (c) {
      case 'h':
        fputs(usage_text, stdout);
        pattern_free(p);
        return 0;
      case OPT_HELP:
        help = true;
        break;
      case OPT_VERSION:
        version = true;
        break;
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
        // An unknown option, or a value missing or given where none is taken. The window
        // is not opened on a command line it did not understand.
        if (bad_option.empty()) bad_option = option_mistake(c, argv[optind - 1]);
        if (optopt >= OPT_RENDER && optopt <= OPT_FORMAT) bad_batch_option = true;
        break;
    }
  }
  if (help || version) {
    if (help)
      printf("%s%s%s%s", usage_text, help_more_text, batch_usage_text, help_batch_text);
    else
      printf("lobeplot %s\n", PROJECT_VERSION);
    pattern_free(p);
    return 0;
  }
  bool batch_options = batch.size || batch.black || batch.format_given;
  bool batch_mode = batch.render || batch.figures || batch_options || bad_batch_option;
  if (!bad_option.empty() && !batch_mode) {
    fprintf(stderr, "lobeplot: %s (lobeplot --help lists the options)\n", bad_option.c_str());
    pattern_free(p);
    return PATTERN_BATCH_USAGE;
  }
  if (batch_mode) {
    pattern_free(p);
    if (!bad_option.empty()) return batch_usage(bad_option.c_str());
    if (!batch.render && !batch.figures)
      return batch_usage("--size, --dark and --format need --render or --figures");
    // No window and no display: the platform glue only registers the plot's font.
    platform_init();
    int status = open_files
                     ? batch_usage("--open is an option of the window")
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
