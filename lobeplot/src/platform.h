#pragma once
// Desktop glue: the bundled monospace font, the default style, dark title bars and links.

#include <gtk/gtk.h>

// Registers the bundled font (when the file is there) and installs the default style.
void platform_init();
// Releases what platform_init registered.
void platform_cleanup();
// "realize" handler of every toplevel: a dark title bar when the dark theme is preferred.
void platform_realize(GtkWidget* widget, gpointer data);
// "activate-link" handler of the About dialog: opens the link in the desktop's handler.
gboolean platform_uri_signal(GtkAboutDialog* dialog, gchar* uri, gpointer data);

// Path of the bundled font file, relative to the working directory.
extern const char* const platform_font_path;
// Whether platform_init registered the bundled font.
bool platform_font_registered();
