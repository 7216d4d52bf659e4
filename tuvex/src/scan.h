#pragma once
// The scan window: requests spectral scans, keeps the latest one (with peak
// hold and a frozen copy) and draws it with the frequency marks. Its state
// outlives the window, so a scan received while it is closed shows on opening.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct tuner_scan_t;

struct scan_t {
  GtkWidget* window;  // null while closed
  GtkWidget* box;
  GtkWidget* box_panel;
  GtkWidget* box_buttons;
  GtkWidget* b_start;
  GtkWidget* b_continuous;
  GtkWidget* b_relative;
  GtkWidget* b_peakhold;
  GtkWidget* b_hold;
  GtkWidget* grid;
  GtkWidget* l_start;
  GtkWidget* s_start;
  GtkWidget* l_end;
  GtkWidget* s_end;
  GtkWidget* l_step;
  GtkWidget* s_step;
  GtkWidget* l_bw;
  GtkWidget* c_bandwidth;
  GtkWidget* box_nav;
  GtkWidget* b_prev;
  GtkWidget* b_next;
  GtkWidget* b_presets;
  GtkWidget* b_menu;
  GtkWidget* b_view;
  GtkWidget* l_view;
  GtkWidget* area;
  GtkWidget* menu_presets;  // live as long as the window
  GtkWidget* menu_scan;

  int32_t running;  // set by a scan message, cleared by the next signal report
  int32_t locked;
  int32_t dragging;
  int32_t hover;  // point under the pointer, -1 for none

  tuner_scan_t* data;  // latest scan
  tuner_scan_t* peak;  // highest level seen per point
  tuner_scan_t* hold;  // frozen copy

  int64_t last_redraw;  // monotonic ms
  unsigned redraw_timer;
};

extern scan_t scan;

// What the window uses from the outside world, replaceable by tests: the
// monotonic clock, the delayed-redraw timer, a redraw request and the
// settings dialog the marks go to.
struct scan_hooks_t {
  gint64 (*now_ms)();
  guint (*timeout_add)(guint ms, GSourceFunc func, gpointer data);
  void (*timeout_remove)(guint id);
  void (*queue_draw)(GtkWidget* area);
  void (*settings)(int page);
};
extern scan_hooks_t scan_hooks;

void scan_init();
void scan_dialog();

void scan_update(tuner_scan_t* scan);  // takes ownership
void scan_update_value(int freq, float level);
void scan_force_redraw();

// The scan keys of the main window.
void scan_try_toggle(bool continuous);
void scan_try_prev();
void scan_try_next();

void scan_lock(int locked);
void scan_toggle();

// Window callbacks.
gboolean scan_window_event(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
void scan_destroy(GtkWidget* widget, gpointer data);
void scan_view();
void scan_peakhold(GtkToggleButton* button);
void scan_hold(GtkToggleButton* button);
gboolean scan_redraw(GtkWidget* widget, cairo_t* cr, gpointer data);
gboolean scan_click(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean scan_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
gboolean scan_leave(GtkWidget* widget, GdkEventCrossing* event, gpointer data);
gboolean scan_timeout_redraw(gpointer data);

// Marks and menus.
void scan_next();
void scan_prev();
void scan_marks_add(int step);
void scan_menu_marks_add(GtkWidget* item, gpointer step);
void scan_menu_marks_add_custom();
void scan_menu_marks_clear(GtkWidget* item, gpointer all);
void scan_menu_marks_scheduler();
void scan_menu_clear();
void scan_menu_update_toggled(GtkCheckMenuItem* item);
void scan_menu_tuned_toggled(GtkCheckMenuItem* item);
void scan_menu_preset_ccir();
void scan_menu_preset_oirt();
gboolean scan_menu(GtkWidget* button, GdkEvent* event, gpointer menu);
gboolean scan_menu_marks_add_custom_key(GtkWidget* dialog, GdkEventKey* event, gpointer spin);
gboolean scan_menu_marks_scheduler_key(GtkWidget* dialog, GdkEventKey* event, gpointer spin);

// Builds the presets and scan menus of an opening window.
void scan_menus_build();

// The station survey: its progress row in an opening window, its state in a
// reopened one, the menu item, and the names it found, by frequency.
void scan_survey_build();
void scan_survey_opened();
void scan_menu_survey();
const std::vector<std::pair<int, std::string>>* scan_survey_names();
// Redraws the drawing area when the window is open.
void scan_queue_redraw();

// What the scan window tells assistive technologies: names of its buttons and
// the graph's live description. Called each time the scan window is built.
void ui_accessible_scan_window();
// The graph's description as a screen reader reads it; the caller frees it.
char* ui_accessible_scan();

// The main window's key handlers, which the scan window shares (the press
// handler's data is 1 there); set by ui_init.
extern GCallback scan_key_press;
extern GCallback scan_key_release;
