#pragma once
// The main window and the two ways the program reports to the user.

#include <gtk/gtk.h>

// Modal message dialog with a Close button. The format's arguments are
// markup-escaped one by one and the result is shown as markup.
void ui_dialog(GtkWidget* parent, GtkMessageType type, const char* title, const char* format, ...)
    G_GNUC_PRINTF(4, 5);

// When set, ui_dialog hands the finished text here instead of showing a
// dialog; tests use it to see what the user would have been told.
extern void (*ui_dialog_hook)(GtkMessageType type, const char* title, const char* text);
