#include "platform.h"

#include <cstdio>

#include "desktop-glue.h"

const char* const platform_font_path = "./share/fonts/TTF/DejaVuSansMono.ttf";

static bool font_registered = false;

bool platform_font_registered() { return font_registered; }

void platform_init() {
  // A controller that stops reading must not kill the program with an
  // unsaved measurement: a failed reply write is an error, not a signal.
  // The action stays ignored to the end, for the last reply at clean-up.
  desktop_sigpipe_ignore();
  // The font is an application font of this process only; a missing file is no error.
  font_registered = desktop_font_add(platform_font_path);
  desktop_style_init();
}

void platform_cleanup() {
  if (font_registered) {
    desktop_font_remove();
    font_registered = false;
  }
}

void platform_realize(GtkWidget* widget, gpointer data) {
  // Connected to toplevels only: their own window carries the title bar.
  if (desktop_prefers_dark(widget)) desktop_dark_titlebar(widget);
}

gboolean platform_uri_signal(GtkAboutDialog* dialog, gchar* uri, gpointer data) {
  GError* error = nullptr;
  if (!desktop_open_uri(GTK_WIDGET(dialog), uri, &error)) {
    // Standard output carries the control stream's replies.
    fprintf(stderr, "open link: %s\n", error->message);
    g_error_free(error);
  }
  return TRUE;
}
