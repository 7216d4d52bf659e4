#include "theme-dark.h"

#include <cstring>

namespace {

const char VARIABLE[] = "XDG_CONFIG_DIRS";
// What GLib reads when the variable is unset or empty.
const char SYSTEM_DEFAULT[] = "/etc/xdg";
const char SETTINGS[] = "[Settings]\ngtk-application-prefer-dark-theme=true\n";

bool prepared;
char* saved;  // the variable's value before, or null where it was unset

// The directory holding gtk-3.0/settings.ini, or null where it cannot be
// written.
char* settings_dir(const char* program) {
  char* dir = g_build_filename(g_get_user_runtime_dir(), program, "gtk-dark", nullptr);
  char* gtk_dir = g_build_filename(dir, "gtk-3.0", nullptr);
  char* file = g_build_filename(gtk_dir, "settings.ini", nullptr);
  char* old = nullptr;
  gsize length = 0;
  bool ok = g_file_get_contents(file, &old, &length, nullptr) && length == strlen(SETTINGS) &&
            memcmp(old, SETTINGS, length) == 0;
  if (!ok)
    ok = g_mkdir_with_parents(gtk_dir, 0700) == 0 &&
         g_file_set_contents(file, SETTINGS, -1, nullptr);
  g_free(old);
  g_free(file);
  g_free(gtk_dir);
  if (ok) return dir;
  g_free(dir);
  return nullptr;
}

}  // namespace

void theme_dark_prepare(const char* program, bool dark) {
  if (!dark || prepared) return;
  char* dir = settings_dir(program);
  if (!dir) return;
  const char* old = g_getenv(VARIABLE);
  saved = g_strdup(old);
  char* dirs =
      g_strconcat(dir, G_SEARCHPATH_SEPARATOR_S, old && *old ? old : SYSTEM_DEFAULT, nullptr);
  g_setenv(VARIABLE, dirs, TRUE);
  g_free(dirs);
  g_free(dir);
  prepared = true;
}

void theme_dark_done() {
  gtk_settings_get_default();
  if (!prepared) return;
  // Both forms change the environment in place: no other thread's read of
  // it can meet a freed block.
  if (saved)
    g_setenv(VARIABLE, saved, TRUE);
  else
    g_unsetenv(VARIABLE);
  g_clear_pointer(&saved, g_free);
  prepared = false;
}

void theme_prefer_dark(bool dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if (!now != !dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}
