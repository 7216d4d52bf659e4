#pragma once
// The pattern window's controller: binds the widgets to the project, runs the file actions
// and follows a measurement from the control stream (interactive mode).

#include <gtk/gtk.h>

#include "pattern-ui-window.h"
#include "pattern.h"

struct pattern_ui_t {
  pattern_ui_window_t* window;  // owned
  pattern_t* pattern;
  int focus_idx;     // display index under the pointer, -1 for none
  int rotating_idx;  // where a drag last turned the pattern, -1 when not dragging
  int blocked;       // > 0 while the controller writes into widgets
  bool interactive;  // a measurement from the control stream is running
};

// Creates the windows and the controller for the project and shows the main window.
pattern_ui_t* pattern_ui(pattern_t* p);
// Closes both windows, which frees the controller (and ends the main loop when it runs).
void pattern_ui_quit(pattern_ui_t* ui);

void pattern_ui_sync(pattern_ui_t* ui, bool no_selection, bool interactive);
void pattern_ui_sync_full(pattern_ui_t* ui);
void pattern_ui_sync_name(pattern_ui_t* ui, bool redraw);
void pattern_ui_sync_freq(pattern_ui_t* ui, bool redraw);
void pattern_ui_sync_avg(pattern_ui_t* ui, bool redraw);
void pattern_ui_sync_color(pattern_ui_t* ui, bool redraw);
void pattern_ui_sync_hide(pattern_ui_t* ui, bool redraw);
void pattern_ui_sync_fill(pattern_ui_t* ui, bool redraw);
void pattern_ui_sync_rev(pattern_ui_t* ui, bool redraw);
// Redraws the plot and the list, after a new sample.
void pattern_ui_sync_data(pattern_ui_t* ui);
void pattern_ui_interactive(pattern_ui_t* ui, bool value);
// Shows the selected pattern's figures in the read-out under the pattern controls; the
// plot's drawing calls it.
void pattern_ui_sync_figures(pattern_ui_t* ui);
// The same without redrawing the plot, for updates that redraw once at their end.
void pattern_ui_set_interactive(pattern_ui_t* ui, bool value);
// Rows added in a batch (the control stream's slices). The selector keeps the project's
// list throughout, sized by its cell and popped up as a list, so a row coming in or a row
// made active costs it the same however many patterns there are. Detaching leaves it as
// it is; attaching makes the current pattern's row active, during a measurement or after.
void pattern_ui_list_detach(pattern_ui_t* ui);
void pattern_ui_list_attach(pattern_ui_t* ui, bool measuring);
// The selector shows the whole list.
bool pattern_ui_list_whole(pattern_ui_t* ui);

pattern_t* pattern_ui_get_pattern(pattern_ui_t* ui);
// The detached plot's window when it is shown, else the main window.
GtkWidget* pattern_ui_get_plot_window(pattern_ui_t* ui);
int pattern_ui_get_focus_idx(const pattern_ui_t* ui);
void pattern_ui_set_focus_idx(pattern_ui_t* ui, int value);
int pattern_ui_get_rotating_idx(const pattern_ui_t* ui);
void pattern_ui_set_rotating_idx(pattern_ui_t* ui, int value);

// Imports each named file (a list of file names) as a new pattern.
void pattern_ui_read(pattern_ui_t* ui, GSList* filenames);
// Imports the local files of dropped URIs, in reverse order of the list.
void pattern_ui_drop_uris(pattern_ui_t* ui, char** uris);
// Text of the list row at position n for a pattern.
char* pattern_ui_format_desc(int n, const pattern_data_t* data);

// The actions behind the buttons, for the window and for tests.
void pattern_ui_new(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_load(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_save(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_save_as(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_render(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_add(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_export(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_remove(GtkWidget* widget, pattern_ui_t* ui);
void pattern_ui_clear(GtkWidget* widget, pattern_ui_t* ui);
// Puts a table of every pattern's figures on the clipboard.
void pattern_ui_copy_figures(GtkWidget* widget, pattern_ui_t* ui);
gboolean pattern_ui_delete(GtkWidget* widget, GdkEvent* event, pattern_ui_t* ui);
