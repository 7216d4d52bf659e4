#pragma once
// Keyboard and mouse input of the main window.

#include <gtk/gtk.h>

// Set while a rotation started with Shift held: it keeps running after the
// key is released.
extern bool rotation_shift_pressed;

// Data is null from the main window and non-null from the scan window, whose
// keys never reach the frequency entry. The widget is not used.
gboolean keyboard_press(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean keyboard_release(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean mouse_window(GtkWidget* widget, GdkEventButton* event, gpointer window);
gboolean mouse_freq(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean mouse_pi(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean mouse_ps(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean mouse_rt(GtkWidget* widget, GdkEventButton* event, gpointer line);
gboolean mouse_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data);
