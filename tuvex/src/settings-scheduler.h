#pragma once
// The settings dialog's Scheduler page: the list of frequencies and times
// with its editor.

#include <gtk/gtk.h>

// Builds the page from conf.scheduler.
GtkWidget* settings_scheduler_page();
// Stops the scheduler and replaces its list with the page's rows, in order.
void settings_scheduler_save();
// The dialog is gone: nothing may reach the page's widgets any more.
void settings_scheduler_destroyed();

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
