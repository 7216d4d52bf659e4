#pragma once
// The widgets of the pattern window and of the window the plot can be detached into.

#include <gtk/gtk.h>

struct pattern_ui_window_t {
  GtkWidget* window;
  GtkWidget* box;

  GtkWidget* box_buttons;
  GtkWidget* box_files;
  GtkWidget* b_new;
  GtkWidget* b_load;
  GtkWidget* b_save;
  GtkWidget* b_save_as;
  GtkWidget* b_render;
  GtkWidget* b_detach;
  GtkWidget* b_about;

  GtkWidget* box_settings;
  GtkWidget* l_size;
  GtkWidget* s_size;
  GtkWidget* l_title;
  GtkWidget* e_title;
  GtkWidget* c_scale;
  GtkWidget* l_line;
  GtkWidget* s_line;

  GtkWidget* box_settings2;
  GtkWidget* l_interp;
  GtkWidget* c_interp;
  GtkWidget* x_full_angle;
  GtkWidget* x_black;
  GtkWidget* x_normalize;
  GtkWidget* x_legend;

  GtkWidget* box_plot;
  GtkWidget* separator;
  GtkWidget* plot;

  GtkWidget* box_list;
  GtkWidget* b_add;
  GtkWidget* b_down;
  GtkWidget* b_up;
  GtkWidget* list;
  GtkCellRenderer* list_cell;
  GtkWidget* b_export;
  GtkWidget* b_remove;
  GtkWidget* b_clear;

  GtkWidget* box_pattern;
  GtkWidget* l_name;
  GtkWidget* e_name;
  GtkWidget* l_freq;
  GtkWidget* s_freq;
  GtkWidget* l_avg;
  GtkWidget* s_avg;
  GtkWidget* b_color;
  GtkWidget* b_color_next;

  GtkWidget* box_rotate;
  GtkWidget* b_rotate_reset;
  GtkWidget* b_rotate_ccw_fast;
  GtkWidget* b_rotate_ccw;
  GtkWidget* b_rotate_peak;
  GtkWidget* b_rotate_cw;
  GtkWidget* b_rotate_cw_fast;
  GtkWidget* x_fill;
  GtkWidget* x_rev;
  GtkWidget* x_hide;

  // Figures of the selected pattern, and the copy of every pattern's.
  GtkWidget* box_figures;
  GtkWidget* l_figures;
  GtkWidget* b_copy_figures;
  // While a measurement streams in: how long it has run and how many samples it holds,
  // brought up to date by a timer.
  GtkWidget* l_measuring;
  gint64 measuring_since;  // monotonic time of its start
  guint measuring_timer;   // 0 when not measuring

  GtkWidget* window_plot;
  bool detached;
  int plot_size;  // the plot's own size (the project's), whatever is shown of it
};

// Builds both windows; nothing is shown yet.
pattern_ui_window_t* pattern_ui_window_new();
// Destroys both windows and frees the record.
void pattern_ui_window_free(pattern_ui_window_t* w);
// Window titles with the project's name ("Antenna pattern [x]"), or the plain titles for none.
void pattern_ui_window_set_title(pattern_ui_window_t* w, const char* filename);
// The project name shown in the titles: the base name without ".gz" and ".lobp".
char* pattern_ui_window_title_name(const char* filename);
// Sizes the drawing area for a plot of size × size pixels: that size in the plot window, and
// in the main window as long as the window fits the work area of its monitor; beyond that
// the plot is shown scaled down, so that every control stays on the screen.
void pattern_ui_window_set_plot_size(pattern_ui_window_t* w, int size);
// Plot pixels per pixel of the drawing area: 1, or more while the plot is shown scaled down.
double pattern_ui_window_plot_scale(const pattern_ui_window_t* w);
// Moves the plot into its own window and back.
void pattern_ui_window_detach(pattern_ui_window_t* w);
void pattern_ui_window_attach(pattern_ui_window_t* w);
// The measurement read-out: "Measuring 1:05, 909 samples". New text.
char* pattern_ui_window_measuring_text(gint64 elapsed_us, int samples);
// "delete-event" of the main window, after the controller's: closes the plot window too.
gboolean pattern_ui_window_delete(GtkWidget* widget, GdkEvent* event, pattern_ui_window_t* w);
