#pragma once
// Keyboard and mouse input of the main window.

#include <gtk/gtk.h>

gboolean keyboard_press(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean keyboard_release(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean mouse_window(GtkWidget* widget, GdkEventButton* event, gpointer window);
gboolean mouse_freq(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean mouse_pi(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean mouse_ps(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean mouse_rt(GtkWidget* widget, GdkEventButton* event, gpointer line);
gboolean mouse_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data);
