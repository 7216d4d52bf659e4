#pragma once
// The thin layer between the program and the desktop: the private font, the
// default style, signals that make sockets safe to use, dark title bars,
// opening links, keeping dialogs above the main window and bringing it forward.
// The desktop work itself is common/desktop-glue's, shared with lobeplot.

#include <gtk/gtk.h>

#include <cstring>  // strsep: the C library provides it

// The bundled monospace font, relative to the working directory. Added for
// this process only when the file exists.
inline constexpr char WIN32_FONT_FILE[] = "share/fonts/TTF/DejaVuSansMono.ttf";

// Whether the private font was added by win32_init (and is removed at exit).
extern bool win32_font;

// Platform start-up, after the toolkit: private font, sockets, default style.
void win32_init();
// Platform shutdown, after the main loop.
void win32_cleanup();

// "activate-link" handler: opens uri in the desktop's handler; always TRUE.
gboolean win32_uri(GtkWidget* widget, const gchar* uri, gpointer data);

// Where the main window and its stay-on-top toggle are kept: the window's own
// fields, read at each use (they go null when the window goes). Set by
// ui_init; unset, there is no main window.
void win32_set_main(GtkWidget* const* window, GtkWidget* const* ontop);

// Runs a modal dialog, kept above other windows while the main window stays
// on top; returns the response, DIALOG_RUN_QUIT (dialog-run.h) when the
// program is ending: the caller then goes no further.
gint win32_dialog_workaround(GtkDialog* dialog);

// SIGTERM, SIGINT and SIGHUP end the program as closing the window does
// (settings saved, "X" sent to an open link), without the question and
// whatever dialog is open. Taken as soon as the toolkit is up.
void win32_signals_init();
// What such a signal does: the RDS log and a group recording are closed at
// once, every dialog ends, then the window closes. Repeats change nothing.
gboolean win32_terminate(gpointer data);

// "realize" handler of every window: dark title bar when the dark theme is
// preferred.
void win32_realize(GtkWidget* widget, gpointer data);
// Dark title bar without looking at the preference. Nothing happens before the
// widget has a window.
void win32_dark_titlebar(GtkWidget* widget);

// Brings the main window to the front.
void win32_grab_focus(GtkWidget* window);
