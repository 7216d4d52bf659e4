#include "desktop-glue.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <csignal>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "theme-marks.h"

namespace {

const char css[] = "* {\n    font-family: Sans;\n    font-size: 10pt;\n}\n";

struct sigaction sigpipe_before;
bool sigpipe_saved = false;

// Pango keeps the font list it read first; a new default font map sees the
// fonts fontconfig has now. Contexts made before keep their own map.
void fonts_changed() { pango_cairo_font_map_set_default(nullptr); }

GdkWindow* toplevel_window(GtkWidget* widget) {
  if (!widget) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (!gtk_widget_is_toplevel(top)) return nullptr;
  return gtk_widget_get_window(top);
}

}  // namespace

bool desktop_font_add(const char* font_file) {
  bool added = g_file_test(font_file, G_FILE_TEST_IS_REGULAR) &&
               FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(font_file));
  if (added) fonts_changed();
  return added;
}

void desktop_font_remove() {
  FcConfigAppFontClear(nullptr);
  fonts_changed();
}

void desktop_style_init() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  theme_marks_init(screen);
}

void desktop_sigpipe_ignore() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before = {};
  if (sigaction(SIGPIPE, &ignore, &before) != 0) return;
  // A second call must not take our own SIG_IGN for the action to restore.
  if (!sigpipe_saved) sigpipe_before = before;
  sigpipe_saved = true;
}

void desktop_sigpipe_restore() {
  if (!sigpipe_saved) return;
  sigaction(SIGPIPE, &sigpipe_before, nullptr);
  sigpipe_saved = false;
}

bool desktop_prefers_dark(GtkWidget* widget) {
  GtkSettings* settings = widget ? gtk_widget_get_settings(widget) : gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

void desktop_dark_titlebar(GtkWidget* widget) {
  GdkWindow* window = toplevel_window(widget);
  if (!window) return;
#ifdef GDK_WINDOWING_X11
  // The window manager draws the title bar from the window's theme variant.
  static char dark[] = "dark";
  if (GDK_IS_X11_WINDOW(window)) gdk_x11_window_set_theme_variant(window, dark);
#endif
}

bool desktop_open_uri(GtkWidget* widget, const char* uri, GError** error) {
  // The parent only places the handler's window; it must exist to be named.
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  GtkWindow* parent =
      top && GTK_IS_WINDOW(top) && gtk_widget_get_realized(top) ? GTK_WINDOW(top) : nullptr;
  // The click's time lets the handler's window take the focus.
  return gtk_show_uri_on_window(parent, uri, gtk_get_current_event_time(), error);
}

void desktop_present(GtkWidget* window) {
  if (!window || !GTK_IS_WINDOW(window)) return;
  if (gtk_window_is_active(GTK_WINDOW(window))) return;
  // Presenting restores a minimised window too. The request carries a fresh
  // server time: it does not come from a user event, and a window manager
  // that prevents focus stealing ignores requests with an old time.
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(GTK_WINDOW(window), time);
}

void desktop_icons_add(GResource* resource, const char* path) {
  // The caller's reference to its resource also keeps the generated object
  // file (whose constructor registered it) in the link.
  g_return_if_fail(resource != nullptr);
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), path);
}
