#include "win32.h"

#include <fontconfig/fontconfig.h>
#include <glib-unix.h>
#include <pango/pangocairo.h>
#include <signal.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <initializer_list>

#include "conf.h"
#include "dialog-run.h"
#include "log.h"
#include "rds-record.h"
#include "theme-marks.h"

bool win32_font = false;

namespace {

const char css_string[] = "* {\n    font-family: Sans;\n    font-size: 10pt;\n}\n";

GtkWidget* const* main_window = nullptr;
GtkWidget* const* main_ontop = nullptr;

struct sigaction sigpipe_before;
bool sigpipe_saved = false;

// Pango keeps the font list it read first; a new default font map sees the
// fonts fontconfig has now. Called before any widget holds a context.
void fonts_changed() { pango_cairo_font_map_set_default(nullptr); }

// Runs once no dialog's loop is left, so nothing a dialog's caller still
// uses is destroyed under it.
void close_window(gpointer) {
  conf_write();
  if (main_window && *main_window) gtk_widget_destroy(*main_window);
}

GdkWindow* toplevel_window(GtkWidget* widget) {
  if (!widget) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (!gtk_widget_is_toplevel(top)) return nullptr;
  return gtk_widget_get_window(top);
}

}  // namespace

void win32_init() {
  // The private font: only for this process, and only when it was shipped.
  win32_font = g_file_test(WIN32_FONT_FILE, G_FILE_TEST_IS_REGULAR) &&
               FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(WIN32_FONT_FILE));
  if (win32_font) fonts_changed();

  // Sockets need no start-up here, but a peer that goes away must turn a
  // write into an error (EPIPE) instead of ending the program.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigpipe_saved = sigaction(SIGPIPE, &ignore, &sigpipe_before) == 0;

  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css_string, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  theme_marks_init(gdk_screen_get_default());
}

void win32_cleanup() {
  if (win32_font) {
    FcConfigAppFontClear(nullptr);
    fonts_changed();
    win32_font = false;
  }
  if (sigpipe_saved) {
    sigaction(SIGPIPE, &sigpipe_before, nullptr);
    sigpipe_saved = false;
  }
}

gboolean win32_uri(GtkWidget* widget, const gchar* uri, gpointer) {
  // The parent only places the handler's window; it must exist to be named.
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  GtkWindow* parent =
      top && GTK_IS_WINDOW(top) && gtk_widget_get_realized(top) ? GTK_WINDOW(top) : nullptr;
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, uri, gtk_get_current_event_time(), &error)) {
    printf("win32_uri: %s\n", error->message);
    g_error_free(error);
  }
  return TRUE;
}

void win32_set_main(GtkWidget* const* window, GtkWidget* const* ontop) {
  main_window = window;
  main_ontop = ontop;
}

gint win32_dialog_workaround(GtkDialog* dialog) {
  GtkWidget* ontop = main_ontop ? *main_ontop : nullptr;
  if (ontop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ontop)))
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog_run(dialog);
}

void win32_signals_init() {
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signum, win32_terminate, nullptr);
}

gboolean win32_terminate(gpointer) {
  // What was received is on disk before anything that could wait.
  log_cleanup();
  rds_record_shutdown();
  dialog_run_quit(close_window, nullptr);
  return G_SOURCE_CONTINUE;
}

void win32_realize(GtkWidget* widget, gpointer) {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (dark) win32_dark_titlebar(widget);
}

void win32_dark_titlebar(GtkWidget* widget) {
  GdkWindow* window = toplevel_window(widget);
  if (!window) return;
#ifdef GDK_WINDOWING_X11
  // The window manager draws the title bar from the window's theme variant.
  static char dark[] = "dark";
  if (GDK_IS_X11_WINDOW(window)) gdk_x11_window_set_theme_variant(window, dark);
#endif
}

void win32_grab_focus(GtkWidget* window) {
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
