#pragma once
// Builds the main window, connects the hooks of the modules below it and
// closes it. Only main (and what stands in for main in tests) includes this.

#include <gtk/gtk.h>

// Builds the main window and starts it up. Once, after the configuration has
// been read.
void ui_init();

gboolean ui_cursor(GtkWidget* widget, GdkEvent* event, gpointer cursor);
void window_on_top(GtkToggleButton* button);

// The window's close request and destruction.
gboolean ui_delete_event(GtkWidget* widget, GdkEvent* event, gpointer data);
void ui_destroy(GtkWidget* widget, gpointer data);
gboolean ui_window_event(GtkWidget* widget, GdkEventConfigure* event, gpointer data);

// Milliseconds ui_destroy waits around cancelling the link (tests shorten it).
extern int ui_destroy_wait_ms;
// When set, ui_destroy calls this instead of leaving the main loop (tests).
extern void (*ui_quit_hook)();
