#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "conf.h"
#include "dialog-run.h"
#include "dxlog.h"
#include "log.h"
#include "rds-record.h"
#include "rdsspy.h"
#include "resources.h"
#include "stationlist.h"
#include "theme-dark.h"
#include "ui-window.h"
#include "ui.h"
#include "win32.h"

namespace {

// "-h", "--help" and "--version" are answered before the toolkit starts, so
// they need no display. Arguments are walked as the option parser would: the
// one after "-c" is a path, and "--" ends the options.
enum class query { none, help, version };

query find_query(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!strcmp(arg, "--")) break;
    if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) return query::help;
    if (!strcmp(arg, "--version")) return query::version;
    if (!strcmp(arg, "-c")) i++;
  }
  return query::none;
}

void dxlog_status(const char* message) { ui_status(8000, "%s", message); }

gboolean read_secret(gpointer) {
  if (!dialog_run_quitting()) conf_read_secret();
  return G_SOURCE_REMOVE;
}

void print_usage() {
  char* file = g_build_filename(g_get_user_config_dir(), "tuvex", "tuvex.conf", nullptr);
  printf(
      "Usage: tuvex [-c FILE]\n"
      "An FM/AM tuner client.\n"
      "\n"
      "  -c FILE      read and save the configuration in FILE\n"
      "               (default %s)\n"
      "  -h, --help   show this help and exit\n"
      "  --version    show the version and exit\n",
      file);
  g_free(file);
}

}  // namespace

int main(int argc, char** argv) {
  switch (find_query(argc, argv)) {
    case query::help:
      print_usage();
      return 0;
    case query::version:
      printf("tuvex %s\n", PROJECT_VERSION);
      return 0;
    case query::none:
      break;
  }

  // The tuner protocol, the configuration file and every display write and
  // read numbers with a decimal point: the C locale stays.
  gtk_disable_setlocale();
  gtk_init(&argc, &argv);
  // A termination request (logout, kill) from here on ends the program
  // cleanly, even while a message of the start-up is open.
  win32_signals_init();

  const char* conf_path = nullptr;
  int option;
  while ((option = getopt(argc, argv, "c:")) != -1) {
    if (option == 'c')
      conf_path = optarg;
    else if (optopt == 'c')
      fprintf(stderr, "No configuration path argument found, using default.\n");
  }
  // The theme loads with the toolkit's settings, before the configuration
  // can be read in full: its dark choice is read ahead.
  theme_dark_prepare("tuvex", conf_peek_dark_theme(conf_path));
  theme_dark_done();
  icons_register();
  win32_init();

  // The configuration may report before the window is up.
  ui_report_connect();
  // The kept password is read once the window is up (read_secret).
  conf_init(conf_path, true);
  // Ended during a message of the configuration: no window is built.
  if (!dialog_run_quitting()) {
    theme_prefer_dark(conf.interface.dark_theme);
    ui_init();
    if (conf.logs.rdsspy_auto) rdsspy_toggle();
    if (conf.logs.srcp) stationlist_init();
    dxlog_hooks.status = dxlog_status;
    dxlog_open(nullptr);
    // An idle runs after the main loop has sent the window to the display.
    g_idle_add(read_secret, nullptr);
  }
  // The window closes on a request made during a start-up message once the
  // main loop runs.
  if (ui.window) gtk_main();

  dxlog_tune(0);
  dxlog_close();
  log_cleanup();
  rds_record_shutdown();
  rdsspy_shutdown();
  win32_cleanup();
  return 0;
}
