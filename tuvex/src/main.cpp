#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

#include "conf.h"
#include "log.h"
#include "rdsspy.h"
#include "resources.h"
#include "stationlist.h"
#include "ui.h"
#include "win32.h"

int main(int argc, char** argv) {
  // The tuner protocol, the configuration file and every display write and
  // read numbers with a decimal point: the C locale stays.
  gtk_disable_setlocale();
  gtk_init(&argc, &argv);
  icons_register();
  win32_init();

  const char* conf_path = nullptr;
  int option;
  while ((option = getopt(argc, argv, "c:")) != -1) {
    if (option == 'c')
      conf_path = optarg;
    else if (optopt == 'c')
      fprintf(stderr, "No configuration path argument found, using default.\n");
  }
  conf_init(conf_path);

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               conf.interface.dark_theme, nullptr);
  ui_init();
  if (conf.logs.rdsspy_auto) rdsspy_toggle();
  if (conf.logs.srcp) stationlist_init();

  gtk_main();

  log_cleanup();
  win32_cleanup();
  return 0;
}
