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

// The scheduler editor.
void settings_scheduler_add(GtkWidget* button, gpointer data);
void settings_scheduler_remove(GtkWidget* button, gpointer treeview);
// "edited" of both columns (column: 0 frequency, 1 time); refuses values out of range.
void settings_scheduler_edit(GtkCellRendererText* renderer, gchar* path, gchar* text,
                             gpointer column);
// Delete in the list removes the selected row.
gboolean settings_scheduler_key(GtkWidget* widget, GdkEventKey* event, gpointer data);
// Return in either spin adds a row once the spin has taken its typed text.
gboolean settings_scheduler_add_key(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean settings_scheduler_add_key_idle(gpointer data);
// Copies one row into conf.scheduler (data: the gsize index of the next entry).
gboolean settings_scheduler_store_foreach(GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* iter,
                                          gpointer data);
