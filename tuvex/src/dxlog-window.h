#pragma once
// The DX log window: the stations heard, sortable by every column, with a
// search over frequency, PI and PS, a period filter, tuning by double
// click, removal after a question, notes and CSV export.

#include <gtk/gtk.h>

#include <string>

void dxlog_window_open();
void dxlog_window_close();
bool dxlog_window_is_open();
// The window's key (group dxlog, key "key"): opens or closes it. True when
// the key was the window's.
bool dxlog_window_key(guint keyval);

// What tests and screenshots reach: the widgets, the rows shown, and the
// export to a file without the file chooser.
struct dxlog_window_t {
  GtkWidget* window;
  GtkWidget* e_search;
  GtkWidget* c_period;
  GtkWidget* b_export;
  GtkWidget* b_delete;
  GtkWidget* view;
  GtkWidget* l_count;
};
extern dxlog_window_t dxlog_window;
int dxlog_window_rows();
// The cell text of a shown row and column.
std::string dxlog_window_cell(int row, int column);
// Re-reads the file now.
void dxlog_window_reload();
// Removes the selected rows after the question; false when not confirmed.
bool dxlog_window_delete_selected();
bool dxlog_window_export(const char* path, std::string* error);
// Sets the note of a shown row, as an edit in its cell does.
void dxlog_window_set_note(int row, const char* note);
// Sorts by a column as a click on its header does.
void dxlog_window_sort(int column);
