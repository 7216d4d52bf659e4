#include "platform.h"

#include <fontconfig/fontconfig.h>
#include <signal.h>

#include <cstdio>

#include "theme-marks.h"
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

const char* const platform_font_path = "./share/fonts/TTF/DejaVuSansMono.ttf";

static const char* const platform_css =
    "* {\n"
    "    font-family: Sans;\n"
    "    font-size: 10pt;\n"
    "}\n";

static bool font_registered = false;

bool platform_font_registered() { return font_registered; }

void platform_init() {
  // A controller that stops reading must not kill the program with an
  // unsaved measurement: a failed reply write is an error, not a signal.
  signal(SIGPIPE, SIG_IGN);

  // The font is an application font of this process only; a missing file is no error.
  if (g_file_test(platform_font_path, G_FILE_TEST_IS_REGULAR)) {
    font_registered = FcConfigAppFontAddFile(
                          nullptr, reinterpret_cast<const FcChar8*>(platform_font_path)) == FcTrue;
  }

  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, platform_css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  theme_marks_init(screen);
}

void platform_cleanup() {
  if (font_registered) {
    FcConfigAppFontClear(nullptr);
    font_registered = false;
  }
}

void platform_realize(GtkWidget* widget, gpointer data) {
  gboolean dark = FALSE;
  g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &dark,
               nullptr);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!dark || !window) return;
#ifdef GDK_WINDOWING_X11
  // The window manager draws the title bar; the theme variant hint asks it for the dark one.
  if (GDK_IS_X11_WINDOW(window))
    gdk_x11_window_set_theme_variant(window, const_cast<char*>("dark"));
#endif
}

gboolean platform_uri_signal(GtkAboutDialog* dialog, gchar* uri, gpointer data) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(dialog), uri, GDK_CURRENT_TIME, &error)) {
    // Standard output carries the control stream's replies.
    fprintf(stderr, "open link: %s\n", error->message);
    g_error_free(error);
  }
  return TRUE;
}
