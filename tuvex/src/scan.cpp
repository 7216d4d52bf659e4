/*
 * Runs the spectral scan window and keeps the records it shows in the shared scan state.
 * scan_dialog builds the widgets from the configuration, scan_toggle sends a request to the tuner,
 * scan_update takes over the record that comes back and scan_update_value changes single points of
 * it. Changes queue a redraw, and scan_redraw hands the current, peak and held records to
 * scan_plot. The records outlive the window, whereas the widget pointers are good only while
 * scan.window is set, so code that can run without a window checks it first.
 */
#include "scan.h"

#include <cmath>
#include <cstdio>

#include "accessible.h"
#include "conf.h"
#include "scan-draw.h"
#include "settings.h"
#include "survey.h"
#include "tuner-filters.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-accessible.h"
#include "ui-controls.h"
#include "ui-signal.h"
#include "ui-tuner-set.h"
#include "ui.h"
#include "win32.h"

// Owns the data, peak and hold records, each a separate allocation released with tuner_scan_free.
scan_t scan;

// Optional key handlers. scan_dialog connects them while building the window, so they have to be
// set before it opens.
GCallback scan_key_press = nullptr;
GCallback scan_key_release = nullptr;

namespace {

// Least time between redraws caused by single level updates; other changes queue their redraw at
// once.
constexpr gint64 REDRAW_INTERVAL_MS = 500;
// Both limits are inclusive and count the steps from the first to the last frequency, which is one
// less than the points at those steps.
constexpr int SAMPLES_MIN = 2;
constexpr int SAMPLES_MAX = 700;

// The monotonic clock gives microseconds and does not jump when the system time is set, so
// intervals stay right.
gint64 monotonic_ms() { return g_get_monotonic_time() / 1000; }
void source_remove(guint id) { g_source_remove(id); }

bool active(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

// Same point count and the same first and last frequency.
bool matching(const tuner_scan_t* a, const tuner_scan_t* b) {
  // Two records that match are treated as having the same frequency at each index; the points in
  // between are not compared. A null on either side is no match.
  return a && b && a->count == b->count && a->points[0].freq == b->points[0].freq &&
         a->points[a->count - 1].freq == b->points[b->count - 1].freq;
}

// Takes the pointer by reference so that the owner's own variable is cleared and cannot be used or
// freed again.
void drop(tuner_scan_t*& record) {
  tuner_scan_free(record);
  record = nullptr;
}

// Setting the toggle emits "clicked"; with scan_hold blocked, only the button changes. Needs an
// open window.
void hold_button_off() {
  ui_block(scan.b_hold, (gpointer)scan_hold);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_hold), FALSE);
  ui_unblock(scan.b_hold, (gpointer)scan_hold);
}

int32_t level_floor(float v) {
  // Converting a double outside the int32 range is undefined, so it is limited first. Rounding
  // down keeps the level inside the bound: -3.2 gives -4.
  double f = std::floor((double)v);
  return f >= 2147483647.0 ? INT32_MAX : f <= -2147483648.0 ? INT32_MIN : (int32_t)f;
}
int32_t level_ceil(float v) {
  // Rounds up for an upper bound: 45.3 gives 46.
  double c = std::ceil((double)v);
  return c >= 2147483647.0 ? INT32_MAX : c <= -2147483648.0 ? INT32_MIN : (int32_t)c;
}

void cancel_redraw_timer() {
  // Zero means that no timer is pending. The id is cleared with the source, as removing it twice
  // would be an error.
  if (scan.redraw_timer) {
    scan_hooks.timeout_remove(scan.redraw_timer);
    scan.redraw_timer = 0;
  }
}

// type is GtkButton or GtkToggleButton; the latter is a button too, so the same calls serve both.
GtkWidget* icon_button(GType type, const char* icon, GtkIconSize size, const char* tooltip) {
  GtkWidget* button = GTK_WIDGET(g_object_new(type, nullptr));
  gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_icon_name(icon, size));
  if (tooltip) gtk_widget_set_tooltip_text(button, tooltip);
  gtk_widget_set_name(button, "small-button");
  return button;
}

// Puts a label and a whole-number field into one row of scan.grid, which must already exist, and
// returns the field; the label comes back through the pointer.
GtkWidget* spin_row(int row, const char* text, GtkWidget** label, int value, double min, double max,
                    double step, double page) {
  *label = gtk_label_new(text);
  gtk_widget_set_halign(*label, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(scan.grid), *label, 0, row, 1, 1);
  GtkWidget* spin = gtk_spin_button_new(gtk_adjustment_new(value, min, max, step, page, 0), 0, 0);
  gtk_grid_attach(GTK_GRID(scan.grid), spin, 1, row, 1, 1);
  return spin;
}

int spin_value(GtkWidget* spin) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)); }

}  // namespace

// The defaults for the clock, timers, drawing and settings dialog. Calls go through this table, so
// an entry can be replaced without touching the callers.
scan_hooks_t scan_hooks = {monotonic_ms, g_timeout_add, source_remove, gtk_widget_queue_draw,
                           settings_dialog};

void scan_init() {
  // Overwrites the pointers without freeing anything, so it must not run while records or a window
  // exist.
  scan = scan_t{};
  // Zero would be a valid point index, so "no point" has to be set explicitly.
  scan.hover = -1;
}

void scan_queue_redraw() {
  if (scan.window) scan_hooks.queue_draw(scan.area);
}

// Nothing is painted during this call either; it queues a redraw like the function above.
void scan_force_redraw() { scan_queue_redraw(); }

// There is one scan window at a time; a second call raises the open one. The order below matters
// in places: containers before their contents, initial states before signal handlers.
void scan_dialog() {
  if (scan.window) {
    gtk_window_present(GTK_WINDOW(scan.window));
    return;
  }

  scan.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(scan.window);
  gtk_window_set_title(window, "Spectral scan");
  gtk_window_set_icon_name(window, "tuvex-scan");
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_container_set_border_width(GTK_CONTAINER(window), 2);
  if (ui.window) gtk_window_set_transient_for(window, GTK_WINDOW(ui.window));
  gtk_window_set_default_size(window, conf.scan.width, conf.scan.height);
  g_signal_connect(scan.window, "realize", G_CALLBACK(win32_realize), nullptr);
  // A negative coordinate counts as no stored position, and the placement is left to the window
  // manager.
  if (conf.interface.restore_position && conf.scan.x >= 0 && conf.scan.y >= 0)
    gtk_window_move(window, conf.scan.x, conf.scan.y);

  // New widgets start usable; a running scan locks them below.
  scan.locked = 0;
  // Pointer state from an earlier window would be wrong for this one.
  scan.dragging = 0;
  scan.hover = -1;

  scan.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 1);
  gtk_container_add(GTK_CONTAINER(window), scan.box);
  scan.box_panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
  gtk_box_pack_start(GTK_BOX(scan.box), scan.box_panel, FALSE, TRUE, 0);

  scan.box_buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(scan.box_panel), scan.box_buttons, FALSE, TRUE, 0);
  const GtkIconSize large = GTK_ICON_SIZE_LARGE_TOOLBAR;
  scan.b_start = icon_button(GTK_TYPE_BUTTON, "media-playback-start", large, nullptr);
  scan.b_continuous =
      icon_button(GTK_TYPE_TOGGLE_BUTTON, "view-refresh", large, "Continous scanning");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), conf.scan.continuous);
  scan.b_relative = icon_button(GTK_TYPE_TOGGLE_BUTTON, "zoom-fit-best", large, "Relative scale");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_relative), conf.scan.relative);
  scan.b_peakhold = icon_button(GTK_TYPE_TOGGLE_BUTTON, "go-top", large, "Peak hold");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_peakhold), conf.scan.peak_hold);
  scan.b_hold = icon_button(GTK_TYPE_TOGGLE_BUTTON, "media-playback-pause", large, "Hold");
  // A held record survives closing the window, so the button has to reflect it. scan_hold is not
  // connected yet and does not run here.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_hold), scan.hold != nullptr);
  for (GtkWidget* b :
       {scan.b_start, scan.b_continuous, scan.b_relative, scan.b_peakhold, scan.b_hold})
    gtk_box_pack_start(GTK_BOX(scan.box_buttons), b, TRUE, TRUE, 0);

  scan.grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(scan.grid), 1);
  gtk_grid_set_column_spacing(GTK_GRID(scan.grid), 15);
  gtk_grid_set_row_homogeneous(GTK_GRID(scan.grid), TRUE);
  gtk_box_pack_start(GTK_BOX(scan.box_panel), scan.grid, FALSE, TRUE, 0);
  scan.s_start = spin_row(0, "From:", &scan.l_start, conf.scan.start, 100, 200000, 100, 200);
  scan.s_end = spin_row(1, "To:", &scan.l_end, conf.scan.end, 100, 200000, 100, 200);
  scan.s_step = spin_row(2, "Step:", &scan.l_step, conf.scan.step, 5, 1000, 5, 5);
  scan.l_bw = gtk_label_new("BW:");
  gtk_widget_set_halign(scan.l_bw, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(scan.grid), scan.l_bw, 0, 3, 1, 1);
  scan.c_bandwidth = ui_bandwidth_new();
  int rows = ui_bandwidth_fill(scan.c_bandwidth, FALSE);
  // Row 13 is the default if the list is that long, otherwise nothing is selected. A stored row
  // replaces it only if it exists: with 10 rows, a stored 12 leaves the selection empty.
  gtk_combo_box_set_active(GTK_COMBO_BOX(scan.c_bandwidth), 13 < rows ? 13 : -1);
  if (conf.scan.bw >= 0 && conf.scan.bw < rows)
    gtk_combo_box_set_active(GTK_COMBO_BOX(scan.c_bandwidth), conf.scan.bw);
  gtk_grid_attach(GTK_GRID(scan.grid), scan.c_bandwidth, 1, 3, 1, 1);

  scan.box_nav = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(scan.box_panel), scan.box_nav, FALSE, TRUE, 0);
  scan.b_prev = icon_button(GTK_TYPE_BUTTON, "go-previous", GTK_ICON_SIZE_MENU, nullptr);
  scan.b_next = icon_button(GTK_TYPE_BUTTON, "go-next", GTK_ICON_SIZE_MENU, nullptr);
  scan.b_presets = gtk_button_new_with_label(" P ");
  gtk_widget_set_name(scan.b_presets, "small-button");
  scan.b_menu = gtk_button_new_with_label(" ... ");
  gtk_widget_set_name(scan.b_menu, "small-button");
  gtk_box_pack_start(GTK_BOX(scan.box_nav), scan.b_prev, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(scan.box_nav), scan.b_next, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(scan.box_nav), scan.b_presets, FALSE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(scan.box_nav), scan.b_menu, FALSE, TRUE, 0);

  scan.b_view = gtk_button_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(scan.b_view), "tuvex-smallest-button");
  scan.l_view = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(scan.l_view), "<span size=\"x-small\">&lt;</span>");
  gtk_container_add(GTK_CONTAINER(scan.b_view), scan.l_view);
  gtk_box_pack_start(GTK_BOX(scan.box), scan.b_view, FALSE, TRUE, 0);

  scan.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(scan.area, 500, 100);
  // A drawing area does not receive pointer events unless they are asked for.
  gtk_widget_add_events(scan.area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                       GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
  gtk_box_pack_start(GTK_BOX(scan.box), scan.area, TRUE, TRUE, 0);

  // Both calls attach to widgets made above: the menus to b_presets and b_menu, the survey row to
  // box_panel.
  scan_menus_build();
  scan_survey_build();

  g_signal_connect(scan.b_start, "clicked", G_CALLBACK(scan_toggle), nullptr);
  g_signal_connect(scan.b_peakhold, "clicked", G_CALLBACK(scan_peakhold), nullptr);
  g_signal_connect(scan.b_hold, "clicked", G_CALLBACK(scan_hold), nullptr);
  // Swapped, so that the callback's first argument is the null data and not the button;
  // scan_queue_redraw takes none.
  g_signal_connect_swapped(scan.b_relative, "clicked", G_CALLBACK(scan_queue_redraw), nullptr);
  g_signal_connect(scan.b_prev, "clicked", G_CALLBACK(scan_prev), nullptr);
  g_signal_connect(scan.b_next, "clicked", G_CALLBACK(scan_next), nullptr);
  g_signal_connect(scan.b_view, "clicked", G_CALLBACK(scan_view), nullptr);
  g_signal_connect(scan.area, "draw", G_CALLBACK(scan_redraw), nullptr);
  g_signal_connect(scan.area, "button-press-event", G_CALLBACK(scan_click), nullptr);
  g_signal_connect(scan.area, "button-release-event", G_CALLBACK(scan_click), nullptr);
  g_signal_connect(scan.area, "motion-notify-event", G_CALLBACK(scan_motion), nullptr);
  g_signal_connect(scan.area, "leave-notify-event", G_CALLBACK(scan_leave), nullptr);
  g_signal_connect(scan.window, "configure-event", G_CALLBACK(scan_window_event), nullptr);
  if (scan_key_press)
    g_signal_connect(scan.window, "key-press-event", scan_key_press, GINT_TO_POINTER(1));
  if (scan_key_release)
    g_signal_connect(scan.window, "key-release-event", scan_key_release, nullptr);
  g_signal_connect(scan.window, "destroy", G_CALLBACK(scan_destroy), nullptr);

  // A scan may have gone on while the window was closed.
  if (scan.running) scan_lock(1);
  gtk_widget_show_all(scan.window);
  scan_survey_opened();
  ui_accessible_scan_window();
  // Ends the tie to the main window once this one is shown, so that it no longer has to stay above
  // it.
  gtk_window_set_transient_for(window, nullptr);
}

// Disables what would change the scan's settings or retune during a scan. The Start button stays
// out of the list because it now serves as Stop. Needs an open window.
void scan_lock(int locked) {
  for (GtkWidget* w : {scan.b_continuous, scan.s_start, scan.s_end, scan.s_step, scan.c_bandwidth,
                       scan.b_prev, scan.b_next, scan.b_presets})
    gtk_widget_set_sensitive(w, !locked);
  gtk_button_set_image(
      GTK_BUTTON(scan.b_start),
      gtk_image_new_from_icon_name(locked ? "media-playback-stop" : "media-playback-start",
                                   GTK_ICON_SIZE_LARGE_TOOLBAR));
  scan.locked = locked;
}

// Starts a scan from the fields, or asks the tuner to end the running one. It does not set
// scan.running; that follows from what the tuner sends to scan_update and scan_update_value.
void scan_toggle() {
  if (!tuner.thread || !scan.window) return;
  if (scan.running) {
    tuner_write(tuner.thread, "");
    // Blocks further clicks until scan_update or scan_update_value enables the button again.
    gtk_widget_set_sensitive(scan.b_start, FALSE);
    return;
  }

  int start = spin_value(scan.s_start), end = spin_value(scan.s_end);
  // A reversed range is swapped in the fields too, so the user sees what is scanned. Reading the
  // values back takes them as the fields accepted them.
  if (start > end) {
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(scan.s_start), end);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(scan.s_end), start);
    start = spin_value(scan.s_start);
    end = spin_value(scan.s_end);
  }
  const int step = spin_value(scan.s_step);
  const int bw = gtk_combo_box_get_active(GTK_COMBO_BOX(scan.c_bandwidth));
  const bool continuous = active(scan.b_continuous);

  // Whole steps only: 87500 to 87650 by 100 is 1.5, cut to 1 and refused as too low; 87500 to
  // 108000 by 25 is 820 and too large. The step field starts at 5, so there is no division by
  // zero.
  const double samples = std::trunc((double)(end - start) / step);
  if (samples < SAMPLES_MIN || samples > SAMPLES_MAX) {
    ui_dialog(scan.window, GTK_MESSAGE_INFO, "Spectral scan", "%s",
              samples < SAMPLES_MIN ? "The selected sample count is too low."
                                    : "The selected sample count is too large.");
    return;
  }

  const int antenna = ui_antenna_id(start);
  // As unsigned, a negative antenna becomes a huge number and fails the bound, which gives offset
  // 0. The 64-bit type keeps the sums below from overflowing.
  const gint64 offset = (unsigned)antenna < G_N_ELEMENTS(tuner.offset) ? tuner.offset[antenna] : 0;
  const int filter = tuner_filter_from_index(bw);
  // Two 64-bit and three int values at their longest need 91 bytes with the terminator, so the
  // request fits.
  char request[160];
  // The settings come first and the bare S, or Sm for continuous scanning, closes the request. The
  // offset is added to both ends, so the range keeps its width.
  snprintf(request, sizeof(request),
           "Sa%" G_GINT64_FORMAT "\nSb%" G_GINT64_FORMAT "\nSc%d\nSf%d\nSz%d\nS%s", start + offset,
           end + offset, step, filter, antenna, continuous ? "m" : "");
  tuner_write(tuner.thread, request);

  // Locked right away, without waiting for the tuner, so the fields cannot drift from the request
  // just sent.
  scan_lock(1);
  gtk_widget_set_sensitive(scan.b_start, FALSE);
}

// Takes ownership of fresh, which must not be null and is not to be freed by the caller. Works
// without a window too, so the records stay current while it is closed.
void scan_update(tuner_scan_t* fresh) {
  scan.running = 1;

  // With peak hold, the first scan A becomes the peak record when a matching B arrives. When C
  // follows, B is freed and A stays, raised point by point below.
  if (scan.window && active(scan.b_peakhold) && matching(scan.data, fresh)) {
    if (scan.peak)
      drop(scan.data);
    else
      scan.peak = scan.data;  // the previous scan starts the peak record
    // The old record was either freed or handed to scan.peak, so this pointer must not keep it.
    scan.data = nullptr;
  } else if (scan.data) {
    drop(scan.data);
    drop(scan.peak);
  }
  scan.data = fresh;

  // A held scan over another range would not line up with the new points.
  if (scan.hold && !matching(scan.hold, fresh)) {
    drop(scan.hold);
    if (scan.window) hold_button_off();
  }

  if (scan.peak) {
    // A peak record that survived a closed window may not match.
    if (matching(scan.peak, fresh)) {
      // The match guarantees equal counts, so one index serves both records. A peak of 40 meeting
      // a new 45 becomes 45; a new 35 changes nothing.
      for (int i = 0; i < fresh->count; i++)
        if (fresh->points[i].level > scan.peak->points[i].level)
          scan.peak->points[i].level = fresh->points[i].level;
      if (fresh->max > scan.peak->max) scan.peak->max = fresh->max;
      if (fresh->min < scan.peak->min) scan.peak->min = fresh->min;
    } else {
      drop(scan.peak);
    }
  }

  if (!scan.window) return;
  // Covers scans that arrive without having been requested through scan_toggle.
  if (!scan.locked) scan_lock(1);
  scan_queue_redraw();
  // The button may now be used to stop the scan.
  gtk_widget_set_sensitive(scan.b_start, TRUE);
}

// Takes a level measured at one frequency. Arriving while a scan is marked as running, it is taken
// as the sign that the scan is over, and the controls are released.
void scan_update_value(int freq, float level) {
  if (scan.running) {
    scan.running = 0;
    if (!scan.window) return;
    gtk_widget_set_sensitive(scan.b_start, TRUE);
    scan_lock(0);
  }
  if (!conf.scan.update || !scan.window || !scan.data) return;

  tuner_scan_t* data = scan.data;
  // Needs the exact frequency of a point; a level between two points is ignored.
  int i = 0;
  while (i < data->count && data->points[i].freq != freq) i++;
  if (i == data->count) return;

  data->points[i].level = level;
  // The bounds are whole numbers, rounded outwards to enclose the level, and only widen here: 45.3
  // raises max to 46, and a later, weaker level does not bring it back.
  if (level > data->max) data->max = level_ceil(level);
  if (level < data->min) data->min = level_floor(level);

  // Switching peak hold on creates no record, so the first level after it does, as a copy that
  // already contains this level.
  if (active(scan.b_peakhold) && !scan.peak) scan.peak = tuner_scan_copy(data);
  // The peak record may be shorter than the current one, so the index is checked against its own
  // count.
  if (scan.peak && i < scan.peak->count) {
    tuner_scan_point_t& p = scan.peak->points[i];
    if (level > p.level) {
      p.level = level;
      if (level > scan.peak->max) scan.peak->max = level_ceil(level);
    }
    if (level < scan.peak->min) scan.peak->min = level_floor(level);
  }

  // The pending redraw will show this level as well.
  if (scan.redraw_timer) return;
  // With the last redraw 200 ms ago, the timer waits the remaining 300 ms; from 500 ms on the
  // redraw is queued directly. A negative difference also redraws directly, so no overlong wait
  // can result.
  const gint64 elapsed = scan_hooks.now_ms() - scan.last_redraw;
  if (elapsed >= 0 && elapsed < REDRAW_INTERVAL_MS)
    scan.redraw_timer =
        scan_hooks.timeout_add((guint)(REDRAW_INTERVAL_MS - elapsed), scan_timeout_redraw, nullptr);
  else
    scan_queue_redraw();
}

gboolean scan_timeout_redraw(gpointer) {
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise the coming
  // scan_redraw would try to remove it again.
  scan.redraw_timer = 0;
  scan_queue_redraw();
  return G_SOURCE_REMOVE;
}

// Starts or stops a scan by clicking the button for the user, so the same checks apply as for the
// mouse. Does nothing while Start is disabled.
void scan_try_toggle(bool continuous) {
  // The scan key ends a station survey first.
  if (survey_running()) {
    survey_stop();
    return;
  }
  if (!scan.window || !gtk_widget_get_sensitive(scan.b_start)) return;
  // Set before the click, since scan_toggle reads the mode from this button. During a scan the
  // click means stop, and the mode is left alone.
  if (!scan.running && active(scan.b_continuous) != continuous)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), continuous);
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
}

// The button is disabled while a scan holds the lock, so checking it also keeps the key from
// retuning then.
void scan_try_prev() {
  if (scan.window && gtk_widget_get_sensitive(scan.b_prev))
    gtk_button_clicked(GTK_BUTTON(scan.b_prev));
}

void scan_try_next() {
  if (scan.window && gtk_widget_get_sensitive(scan.b_next))
    gtk_button_clicked(GTK_BUTTON(scan.b_next));
}

// Stores position and size on each change, ready for the next scan_dialog. FALSE lets GTK go on
// with its own handling.
gboolean scan_window_event(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  gtk_window_get_position(GTK_WINDOW(widget), &conf.scan.x, &conf.scan.y);
  gtk_window_get_size(GTK_WINDOW(widget), &conf.scan.width, &conf.scan.height);
  return FALSE;
}

// Handlers connected to "destroy" run before the window's own cleanup, so the child widgets can
// still be read here.
void scan_destroy(GtkWidget*, gpointer) {
  conf.scan.continuous = active(scan.b_continuous);
  conf.scan.relative = active(scan.b_relative);
  conf.scan.peak_hold = active(scan.b_peakhold);
  conf.scan.start = spin_value(scan.s_start);
  conf.scan.end = spin_value(scan.s_end);
  conf.scan.step = spin_value(scan.s_step);
  conf.scan.bw = gtk_combo_box_get_active(GTK_COMBO_BOX(scan.c_bandwidth));
  cancel_redraw_timer();
  // The menus are not children of the window and would be left behind without this.
  for (GtkWidget** menu : {&scan.menu_presets, &scan.menu_scan}) {
    if (*menu) gtk_widget_destroy(*menu);
    *menu = nullptr;
  }
  // From here on the widget pointers count as invalid. The records and scan.running are kept for a
  // window opened later.
  scan.window = nullptr;
  scan.dragging = 0;
  scan.hover = -1;
}

// Folds the panel away or back; the arrow on the narrow button shows which of the two comes next.
void scan_view() {
  if (gtk_widget_get_visible(scan.box_panel)) {
    gtk_widget_hide(scan.box_panel);
    gtk_label_set_markup(GTK_LABEL(scan.l_view), "<span size=\"x-small\">&gt;</span>");
  } else {
    gtk_widget_show(scan.box_panel);
    gtk_label_set_markup(GTK_LABEL(scan.l_view), "<span size=\"x-small\">&lt;</span>");
  }
}

// Switching on needs nothing here, because the next scan or level starts the record. Switching off
// discards it, so a later start does not inherit old peaks.
void scan_peakhold(GtkToggleButton* button) {
  if (gtk_toggle_button_get_active(button)) return;
  drop(scan.peak);
  scan_queue_redraw();
}

void scan_hold(GtkToggleButton* button) {
  // The earlier held scan goes in either case: switching off ends it and switching on replaces it.
  drop(scan.hold);
  if (gtk_toggle_button_get_active(button)) {
    if (scan.data) {
      // A copy, because the current record is altered by level updates and freed by later scans.
      scan.hold = tuner_scan_copy(scan.data);
    } else {
      // There is nothing to hold, so the button springs back; unblocked, this would call scan_hold
      // again from within itself.
      ui_block(button, (gpointer)scan_hold);
      gtk_toggle_button_set_active(button, FALSE);
      ui_unblock(button, (gpointer)scan_hold);
    }
  }
  scan_queue_redraw();
}

// Collects the state into a scan_plot_t that borrows the records, marks and names for the one
// call, then resets the redraw timing.
gboolean scan_redraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  scan_plot_t plot{};
  plot.width = gtk_widget_get_allocated_width(widget);
  plot.height = gtk_widget_get_allocated_height(widget);
  plot.data = scan.data;
  plot.peak = scan.peak;
  plot.hold = scan.hold;
  plot.marks = conf.scan.marks;
  plot.relative = scan.b_relative && active(scan.b_relative);
  plot.show_tuned = conf.scan.mark_tuned && tuner.thread;
  plot.tuned = tuner_get_freq();
  plot.hover = scan.hover;
  plot.names = scan_survey_names();
  scan_plot(cr, plot);

  // The interval for level updates is counted from the end of this drawing, whatever caused it. A
  // timer still waiting is dropped, since what it would show has just been drawn.
  scan.last_redraw = scan_hooks.now_ms();
  cancel_redraw_timer();
  return FALSE;
}

namespace {

// The point index under an x position of the drawing area, or -1.
int point_at(GtkWidget* area, double x) {
  // The caller has to make sure that there is a scan.
  const int n = scan.data->count;
  // n points span n - 1 gaps: a width of 650 leaves 600, and 301 points then lie 2 apart, so x =
  // 130.5 gives (130.5 - 0.5 - 30) / 2 = point 50.
  const double pw = gtk_widget_get_allocated_width(area) - SCAN_LEFT - SCAN_RIGHT;
  // A single point has no gap to divide by, and a narrow area no room for the plot.
  if (n < 2 || pw <= 0) return -1;
  const double i = std::round((x - 0.5 - SCAN_LEFT) / (pw / (n - 1)));
  // Rounding comes first, so a pointer less than half a gap outside the plot still gets the end
  // point.
  return i >= 0 && i <= n - 1 ? (int)i : -1;
}

// A new scan may have fewer points than the one that was hovered over, so the index is checked at
// each use.
bool hovering() { return scan.data && scan.hover >= 0 && scan.hover < scan.data->count; }

}  // namespace

gboolean scan_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  if (!scan.data) return TRUE;
  const int i = point_at(widget, event->x);
  if (i >= 0 && scan.dragging) {
    const int freq = scan.data->points[i].freq;
    // Many motion events fall on the same point; the comparison avoids sending the tuner the same
    // frequency again and again.
    if (freq != tuner_get_freq()) tuner_set_frequency(freq);
  }
  // A redraw is needed only when the read-out moves to another point or disappears.
  if (i != scan.hover) {
    scan.hover = i;
    scan_queue_redraw();
  }
  return TRUE;
}

gboolean scan_click(GtkWidget*, GdkEventButton* event, gpointer) {
  if (!scan.data) return FALSE;
  // The left button tunes to the point found by the last motion event and starts a drag, which
  // scan_motion continues. The right button sets or removes a mark there.
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    scan.dragging = 1;
    if (hovering()) tuner_set_frequency(scan.data->points[scan.hover].freq);
  } else if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
    if (hovering()) {
      conf_uniq_int_list_toggle(&conf.scan.marks, scan.data->points[scan.hover].freq);
      scan_queue_redraw();
    }
  } else if (event->type == GDK_BUTTON_RELEASE && event->button == 1) {
    // Ends the drag even if the pointer has left the plot's points.
    scan.dragging = 0;
  }
  return FALSE;
}

// Hides the read-out but leaves a drag in progress, so tuning resumes if the pointer returns with
// the button held.
gboolean scan_leave(GtkWidget*, GdkEventCrossing*, gpointer) {
  if (scan.hover != -1) {
    scan.hover = -1;
    scan_queue_redraw();
  }
  return TRUE;
}

// Describes the scan in one sentence. The text is newly allocated in both cases, and the caller
// releases it with g_free.
char* ui_accessible_scan() {
  const tuner_scan_t* data = scan.data;
  if (!data || data->count <= 0) return g_strdup("No scan yet");
  // Among equal levels the first point, the lowest in frequency, stays the peak, as the comparison
  // is strict.
  int best = 0;
  for (int i = 1; i < data->count; i++)
    if (data->points[i].level > data->points[best].level) best = i;
  const char* unit = signal_unit();
  // Frequencies are turned from kHz into MHz, 87500 becoming 87.500, and the space before the unit
  // is left out when there is no unit.
  return g_strdup_printf("Scan from %.3f to %.3f MHz, %d points%s, peak %.0f%s%s at %.3f MHz",
                         data->points[0].freq / 1000.0, data->points[data->count - 1].freq / 1000.0,
                         data->count, scan.running ? ", scanning" : "",
                         signal_level(data->points[best].level), *unit ? " " : "", unit,
                         data->points[best].freq / 1000.0);
}

namespace {

char* describe_scan(GtkWidget*, gpointer) { return ui_accessible_scan(); }

}  // namespace

// Called at the end of scan_dialog, when the widgets it names exist.
void ui_accessible_scan_window() {
  accessible_name_buttons(scan.window);
  accessible_name_fields(scan.window);
  // These two buttons show nothing but an arrow or dots, so they are given names that can be read
  // out.
  accessible_set(scan.b_view, "Show or hide the panel", nullptr);
  accessible_set(scan.b_menu, "Scan menu", nullptr);
  // The plot is only a picture to assistive tools, so its description is supplied by
  // describe_scan.
  accessible_keep_described(scan.area, "Spectral scan", describe_scan, nullptr);
}
