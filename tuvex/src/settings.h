#pragma once
// The settings dialog: every setting on ten notebook pages, the key capture,
// the scheduler's list editor and the About page. Save stores the values into
// conf, applies what the running program can take at once and writes the file.
//
// Each control carries its variable's name as its widget name ("s_init_freq",
// "s_ant_offset[2]"), so it can be found in the open dialog.

#include <gtk/gtk.h>

// Notebook pages, in their order.
enum {
  SETTINGS_PAGE_INTERFACE = 0,
  SETTINGS_PAGE_APPEARANCE,
  SETTINGS_PAGE_SIGNAL,
  SETTINGS_PAGE_RDS,
  SETTINGS_PAGE_ANTENNA,
  SETTINGS_PAGE_LOGS,
  SETTINGS_PAGE_KEYBOARD,
  SETTINGS_PAGE_PRESETS,
  SETTINGS_PAGE_SCHEDULER,
  SETTINGS_PAGE_ABOUT,
};

// Builds and runs the dialog on notebook page `page`; returns when it is closed.
void settings_dialog(int page);

// "clicked" of every key button: runs the key capture dialog.
void settings_key(GtkWidget* button, gpointer data);
// Key handler of the capture dialog (button: the key button); consumes every key.
gboolean settings_key_press(GtkWidget* dialog, GdkEventKey* event, gpointer button);
