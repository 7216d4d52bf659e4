#include "theme-marks.h"

#include <cstring>
#include <initializer_list>

namespace {

#define ASSET "resource:///org/gtk/libgtk/theme/Adwaita/assets/"
#define MARK(name) "-gtk-icon-source: -gtk-recolor(url(\"" ASSET name ".symbolic.png\"));"

// The theme's rules for the check box marks, without their SVG choice. The
// content view rule, more specific within the theme, keeps its icon here too.
// Radio buttons keep the SVG bullet.
const char css[] =
    "check:checked { " MARK("check-symbolic") " }\n"
    "check:indeterminate { " MARK("dash-symbolic") " }\n"
    ".view.content-view.check:checked:not(list), iconview.content-view.check:checked:not(list), "
    ".content-view:not(list) check:checked { "
    "-gtk-icon-source: -gtk-icontheme('object-select-symbolic'); }\n";

#undef MARK
#undef ASSET

// Above the theme, below the programs' own style and the user's.
constexpr guint PRIORITY = GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1;

GtkCssProvider* provider;

bool have_pngs() {
  for (const char* name : {"check", "dash"}) {
    char* path =
        g_strdup_printf("/org/gtk/libgtk/theme/Adwaita/assets/%s-symbolic.symbolic.png", name);
    bool found =
        g_resources_get_info(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
    g_free(path);
    if (!found) return false;
  }
  return true;
}

// The theme GTK loads: GTK_THEME names it (with a variant after ':'), else
// the setting does.
bool adwaita(GtkSettings* settings) {
  const char* forced = g_getenv("GTK_THEME");
  if (forced && *forced) {
    size_t n = strcspn(forced, ":");
    return n == strlen("Adwaita") && strncmp(forced, "Adwaita", n) == 0;
  }
  char* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  bool is = name && strcmp(name, "Adwaita") == 0;
  g_free(name);
  return is;
}

void update(GtkSettings* settings, GParamSpec*, gpointer data) {
  auto* screen = static_cast<GdkScreen*>(data);
  bool use = adwaita(settings);
  bool used = g_object_get_data(G_OBJECT(screen), "theme-marks") != nullptr;
  if (use == used) return;
  if (use)
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider), PRIORITY);
  else
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider));
  g_object_set_data(G_OBJECT(screen), "theme-marks", use ? provider : nullptr);
}

}  // namespace

void theme_marks_init(GdkScreen* screen) {
  if (!screen || g_object_get_data(G_OBJECT(screen), "theme-marks-followed")) return;
  // A PNG drawn at twice its size would be blurred where the SVG is sharp.
  GdkWindow* root = gdk_screen_get_root_window(screen);
  if (!root || gdk_window_get_scale_factor(root) != 1 || !have_pngs()) return;
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  }
  GtkSettings* settings = gtk_settings_get_for_screen(screen);
  g_object_set_data(G_OBJECT(screen), "theme-marks-followed", GINT_TO_POINTER(1));
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(update), screen);
  update(settings, nullptr, screen);
}
