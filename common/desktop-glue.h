#pragma once
// The desktop glue both programs share: the private font, the default style,
// SIGPIPE, dark title bars, opening links, bringing a window forward and the
// compiled-in icons. Each program keeps its own names on top of this.

#include <gtk/gtk.h>

// Adds font_file as a font of this process only, when it is a regular file.
// Pango then starts from a fresh font map, so text finds it. Returns whether
// the font was added.
bool desktop_font_add(const char* font_file);
// Removes every font desktop_font_add added, and Pango forgets them.
void desktop_font_remove();

// Installs the default style (Sans 10pt over the desktop's font) and the
// theme marks on the default screen at application priority. Without a
// screen (no display) nothing happens.
void desktop_style_init();

// A peer that goes away turns a write into an error (EPIPE) instead of
// ending the program. The action before is kept for desktop_sigpipe_restore.
void desktop_sigpipe_ignore();
// Puts back the action desktop_sigpipe_ignore found; nothing when it did not run.
void desktop_sigpipe_restore();

// Whether the toolkit's settings of widget's screen prefer the dark theme.
bool desktop_prefers_dark(GtkWidget* widget);
// Dark title bar on the window of widget's toplevel. Nothing happens before
// it has a window.
void desktop_dark_titlebar(GtkWidget* widget);

// Opens uri in the desktop's handler, placed over widget's window when that
// is shown. False with error set when no handler took it.
bool desktop_open_uri(GtkWidget* widget, const char* uri, GError** error);

// Brings window to the front, restoring it when minimised.
void desktop_present(GtkWidget* window);

// Makes the icons of resource under path reachable by name through the
// default icon theme.
void desktop_icons_add(GResource* resource, const char* path);
