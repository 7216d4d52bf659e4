#pragma once
// Behaviour behind the main window's controls that is more than forwarding a
// value to a tuner command: tuning buttons, clickable indicators, gains, the
// AF list, the bandwidth list, antenna selection and the rotator buttons.

#include <gtk/gtk.h>

gboolean tune_ui_step_click(GtkWidget* button, GdkEventButton* event, gpointer step);
// "clicked" of a step button, as the keyboard or a screen reader activates it: one step
// up (a mouse press has done it already).
void tune_ui_step_activate(GtkButton* button, gpointer step);
gboolean tune_ui_step_scroll(GtkWidget* button, GdkEventScroll* event, gpointer step);
void tune_ui_back();
void tune_ui_round();
gboolean ui_toggle_band(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean ui_st_click(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean ui_sig_click(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean ui_toggle_gain(GtkWidget* button, GdkEventButton* event, gpointer data);
void tune_ui_af_iconview(GtkIconView* view, gpointer data);
void tune_ui_af_treeview(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column,
                         gpointer data);
void ui_af_autoscroll(GtkWidget* view, GdkRectangle* allocation, gpointer data);

// A combo box on an empty bandwidth model (text, sensitive).
GtkWidget* ui_bandwidth_new();
// Fills the list for the current mode, with the auto/default row when asked;
// returns the number of filter rows.
int ui_bandwidth_fill(GtkWidget* combo, gboolean with_default);

// The antenna for a frequency (automatic switching), or the current one.
int ui_antenna_id(int freq);
// The same, selecting it in the antenna list when it differs.
int ui_antenna_switch(int freq);
void ui_antenna_update();
void ui_rotator_button_swap();

void ui_screenshot();
// Keeps the link buttons (RDS Spy, scheduler, pattern) and the bandwidth list
// in step with the links' own state; ui_init calls it.
void ui_links_connect();
// Lets the tuner commands read this window's controls (tuner_set_controls);
// ui_init calls it.
void ui_controls_connect();
// The folder screenshots go to: the setting, or the program's own under the
// user's pictures (created). The caller frees it.
char* ui_screenshot_dir();
