/*
 * Turns clicks, scrolls and list selections in the main window into tuner commands, and carries
 * state the other way, from the tuner and helper modules back into the widgets. User input arrives
 * in GTK signal handlers, which call the tuner functions directly. The reverse path runs through
 * function pointers installed by ui_links_connect and ui_controls_connect, so those modules need
 * no access to the widgets. Both directions share the global ui, conf and tuner records. Where a
 * module reports state on a toggle button, the button's own handler is blocked during the update,
 * so that showing a state does not request it again.
 */
#include "ui-controls.h"

#include <algorithm>
#include <cstdio>

#include "conf.h"
#include "image-png.h"
#include "librds/librds.h"
#include "lobeplot.h"
#include "rdsspy.h"
#include "scheduler.h"
#include "stationlist.h"
#include "tuner-filters.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"
#include "win32.h"

namespace {

// Frequencies are in kHz; AF codes count 100 kHz steps up from this base.
constexpr int AF_BASE = 87500;

// GTK reports a double click as two ordinary presses plus a GDK_2BUTTON_PRESS event. Accepting
// only the ordinary type keeps a fast double click at two actions instead of three.
bool single_press(GdkEventButton* event) { return event->type == GDK_BUTTON_PRESS; }

void toggle(GtkWidget* button) {
  GtkToggleButton* b = GTK_TOGGLE_BUTTON(button);
  gtk_toggle_button_set_active(b, !gtk_toggle_button_get_active(b));
}

// Column 0 of the model holds the AF code: 1 tunes to 87600 kHz and 204 to 107900 kHz. A code of 0
// is ignored, as is a path that no longer leads to a row.
void tune_af(GtkTreeModel* model, GtkTreePath* path) {
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(model, &iter, path)) return;
  int code = 0;
  gtk_tree_model_get(model, &iter, 0, &code, -1);
  if (code) tuner_set_frequency(code * 100 + AF_BASE);
}

// The combo box reports -1 while no row is active; that counts as antenna 0, so callers never see
// a negative index.
int current_antenna() {
  int active = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_ant));
  return (active < 0 || active > 4) ? 0 : active;
}

// Sampling dialog: Return anywhere answers OK with the typed value.
gboolean sampling_key(GtkWidget* dialog, GdkEventKey* event, gpointer spin) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
  // Typed text becomes the spin button's value only once it is committed. Without this call,
  // Return would answer OK while the value was still the one from before typing.
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return TRUE;
}

// The caller owns the returned string and frees it with g_free. A configured directory is returned
// as it stands, without being created; only the default one is made here.
char* screenshot_dir() {
  if (conf.logs.screen_dir && *conf.logs.screen_dir) return g_strdup(conf.logs.screen_dir);
  // The program's own folder under the user's pictures.
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  // GLib returns null when no pictures folder is defined, so the home directory serves as the
  // parent then.
  char* dir = g_build_filename(pictures ? pictures : g_get_home_dir(), "tuvex", nullptr);
  g_mkdir_with_parents(dir, 0755);
  return dir;
}

}  // namespace

gboolean tune_ui_step_click(GtkWidget*, GdkEventButton* event, gpointer step) {
  if (!single_press(event)) return FALSE;
  int s = GPOINTER_TO_INT(step);
  if (event->button == 1)
    tuner_set_frequency_by(s);
  else if (event->button == 3)
    tuner_set_frequency_by(-s);
  // FALSE lets the button's default press handling go on, so it still looks pressed and later
  // emits its click.
  return FALSE;
}

void tune_ui_step_activate(GtkButton*, gpointer step) {
  // A mouse press has stepped already; its release clicks the button too.
  GdkEvent* event = gtk_get_current_event();
  // gtk_get_current_event returns a copy that must be freed, or null outside event handling, so
  // the type is read into a flag first. Activation from the keyboard is no button release and
  // therefore makes the step here.
  const bool released = event && event->type == GDK_BUTTON_RELEASE;
  if (event) gdk_event_free(event);
  if (!released) tuner_set_frequency_by(GPOINTER_TO_INT(step));
}

gboolean tune_ui_step_scroll(GtkWidget*, GdkEventScroll* event, gpointer step) {
  int s = GPOINTER_TO_INT(step);
  tuner_set_frequency_by(event->direction == GDK_SCROLL_UP ? s : -s);
  return TRUE;
}

void tune_ui_back() { tuner_set_frequency_prev(); }

void tune_ui_round() { tuner_modify_frequency(TUNER_FREQ_ROUND); }

gboolean ui_toggle_band(GtkWidget*, GdkEventButton* event, gpointer) {
  if (single_press(event) && event->button == 1)
    tuner_set_mode(tuner.mode == TUNER_MODE_FM ? TUNER_MODE_AM : TUNER_MODE_FM);
  return FALSE;
}

// The left button starts the stereo test in FM mode only; the right button flips forced mono in
// whatever mode is set.
gboolean ui_st_click(GtkWidget*, GdkEventButton* event, gpointer) {
  if (!single_press(event)) return FALSE;
  if (event->button == 1 && tuner.mode == TUNER_MODE_FM)
    tuner_set_stereo_test();
  else if (event->button == 3)
    tuner_set_forced_mono(!tuner.forced_mono);
  return FALSE;
}

gboolean ui_sig_click(GtkWidget*, GdkEventButton* event, gpointer) {
  if (!single_press(event) || event->button != 1) return FALSE;
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(ui.window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_OK_CANCEL, "Custom interval [ms]:");
  gtk_window_set_title(GTK_WINDOW(dialog), "Signal sampling");
  atk_object_set_name(gtk_widget_get_accessible(dialog), "Signal sampling");
  g_signal_connect(dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_add(GTK_CONTAINER(area), box);
  // Whole numbers from 0 to 1000, starting at 0, which leaves the default interval in force if the
  // user just confirms.
  GtkWidget* spin = gtk_spin_button_new(gtk_adjustment_new(0, 0, 1000, 1, 2, 0), 0, 0);
  atk_object_set_name(gtk_widget_get_accessible(spin), "Custom interval [ms]");
  gtk_box_pack_start(GTK_BOX(box), spin, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new("(use zero for default)"), FALSE, FALSE, 0);
  GtkWidget* fast = gtk_check_button_new_with_label("Fast signal detector");
  gtk_box_pack_start(GTK_BOX(box), fast, FALSE, FALSE, 2);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(sampling_key), spin);
  gtk_widget_show_all(box);
  // The spin button and check box belong to the dialog, so both are read before it is destroyed.
  // Any answer but OK leaves the sampling unchanged.
  if (win32_dialog_workaround(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK)
    tuner_set_sampling_interval(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)),
                                gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fast)));
  gtk_widget_destroy(dialog);
  return FALSE;
}

// A left press flips the clicked toggle, a right press flips both: RF on and IF off become RF off
// and IF on. The gain is sent once, after both toggles have their new state, so no intermediate
// combination goes out.
gboolean ui_toggle_gain(GtkWidget* button, GdkEventButton* event, gpointer) {
  if (!single_press(event)) return FALSE;
  if (event->button == 3) {
    toggle(ui.x_rf);
    toggle(ui.x_if);
  } else if (event->button == 1) {
    toggle(button);
  } else {
    return FALSE;
  }
  tuner_set_gain();
  // The toggle has already been flipped by hand; TRUE keeps the default handler from flipping it a
  // second time.
  return TRUE;
}

void tune_ui_af_iconview(GtkIconView* view, gpointer) {
  GList* selected = gtk_icon_view_get_selected_items(view);
  if (selected) tune_af(gtk_icon_view_get_model(view), static_cast<GtkTreePath*>(selected->data));
  // The list and its paths are copies owned by this function. With nothing selected the list is
  // null, which is fine to free.
  g_list_free_full(selected, (GDestroyNotify)gtk_tree_path_free);
}

void tune_ui_af_treeview(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
  tune_af(gtk_tree_view_get_model(view), path);
}

// Scrolls the vertical list to its top once per request: the flag is cleared afterwards, so later
// layout passes leave the user's own scroll position alone.
void ui_af_autoscroll(GtkWidget*, GdkRectangle*, gpointer) {
  if (conf.interface.horizontal_af || !ui.af_autoscroll) return;
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(ui.af_scroll));
  gtk_adjustment_set_value(adj, gtk_adjustment_get_lower(adj));
  ui.af_autoscroll = 0;
}

GtkWidget* ui_bandwidth_new() {
  GtkListStore* model = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_BOOLEAN);
  GtkWidget* combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(model));
  // The combo box holds its own reference, so dropping this one leaves the model to live and die
  // with the widget.
  g_object_unref(model);
  GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), renderer, TRUE);
  gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(combo), renderer, "text", 0, "sensitive", 1,
                                 nullptr);
  return combo;
}

// Rebuilds the list for the current mode and returns the number of bandwidth rows, without the
// extra default row. That number is also the default row's index: with a filter count of 14, the
// bandwidths fill rows 0 to 12 and the default is row 13. Clearing leaves no active row, so a
// selection has to be made again afterwards.
int ui_bandwidth_fill(GtkWidget* combo, gboolean with_default) {
  GtkListStore* model = GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)));
  gtk_list_store_clear(model);
  int rows = tuner_filter_count() - 1;
  char text[32];
  for (int i = 0; i < rows; i++) {
    int bw = tuner_filter_bw_from_index(i);
    if (tuner.mode == TUNER_MODE_FM) {
      // Widths come in Hz: 56000 reads "56 kHz". The other branch keeps one decimal, so that 4500
      // does not shrink to 4.
      snprintf(text, sizeof(text), "%d kHz", bw / 1000);
    } else {
      double khz = bw / 1000.0;
      snprintf(text, sizeof(text), "%.1f%skHz", khz, khz < 10 ? " " : "");
    }
    gtk_list_store_insert_with_values(model, nullptr, -1, 0, text, 1, TRUE, -1);
  }
  if (with_default) {
    bool fm = tuner.mode == TUNER_MODE_FM;
    // Column 1 drives the row's sensitivity: "auto" can be picked in FM, while "default" is shown
    // greyed out in other modes.
    gtk_list_store_insert_with_values(model, nullptr, -1, 0, fm ? "auto" : "default", 1, fm, -1);
  }
  return rows;
}

// Only looks up the antenna and changes nothing. Both range ends are included and the first match
// wins: with 87500-108000 for antenna 0 and 100000-110000 for antenna 1, 105000 gives 0 and 109000
// gives 1. A frequency outside the ranges keeps the current antenna.
int ui_antenna_id(int freq) {
  int current = current_antenna();
  int count = conf.antenna.count;
  if (!conf.antenna.auto_switch || count <= 0) return current;
  for (int i = 0; i < std::min(count, 4); i++)
    if (conf.antenna.ant_start[i] <= freq && freq <= conf.antenna.ant_stop[i]) return i;
  return current;
}

// Switching goes through the combo box, so handlers of its change signal run just as for a choice
// by the user.
int ui_antenna_switch(int freq) {
  int id = ui_antenna_id(freq);
  if (id != current_antenna()) gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), id);
  return id;
}

void ui_antenna_update() {
  // With a single antenna there is nothing to choose, so the de-emphasis label is shown and the
  // selector hidden.
  if (conf.antenna.count == 1) {
    gtk_widget_hide(ui.c_ant);
    gtk_label_set_text(GTK_LABEL(ui.l_deemph), "De-emphasis:");
    gtk_widget_show(ui.l_deemph);
  } else {
    gtk_widget_show(ui.c_ant);
    gtk_widget_hide(ui.l_deemph);
  }
  GtkTreeModel* model = GTK_TREE_MODEL(ui.ant_model);
  GtkTreeIter iter;
  // The name list may be shorter than the rows: stop reading at its end.
  const gchar* const* names = conf.antenna.ant_name;
  int i = 0;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter), i++) {
    const char* name = names && *names ? *names++ : "";
    // Availability follows the configured count, not the names: with a count of 2, rows 0 and 1
    // are flagged TRUE and the later ones FALSE. Rows are updated in place, never added or
    // removed.
    gtk_list_store_set(ui.ant_model, &iter, 0, name, 1, i < conf.antenna.count, -1);
  }
}

void ui_rotator_button_swap() {
  gtk_label_set_markup(GTK_LABEL(ui.l_cw), "<span size=\"large\"><b>↻</b></span>");
  gtk_label_set_markup(GTK_LABEL(ui.l_ccw), "<span size=\"large\"><b>↺</b></span>");
  // Only the positions change places; each button keeps its arrow and its handler, so a direction
  // still means the same after the swap.
  gtk_box_reorder_child(GTK_BOX(ui.box_rotator), ui.b_cw, conf.antenna.swap_rotator ? 1 : 0);
  gtk_box_reorder_child(GTK_BOX(ui.box_rotator), ui.b_ccw, conf.antenna.swap_rotator ? 0 : 1);
}

char* ui_screenshot_dir() { return screenshot_dir(); }

void ui_screenshot() {
  GDateTime* now = conf.interface.utc ? g_date_time_new_now_utc() : g_date_time_new_now_local();
  char* time = g_date_time_format(now, "%Y%m%d-%H%M%S");
  g_date_time_unref(now);
  char* dir = screenshot_dir();
  // A negative PI means none is known, and the name then ends with the frequency. At 98500 kHz
  // with PI 0x3201 it ends in "-98500-3201.png".
  char* name = tuner.pi >= 0 ? g_strdup_printf("%s-%d-%04X.png", time, tuner_get_freq(), tuner.pi)
                             : g_strdup_printf("%s-%d.png", time, tuner_get_freq());
  char* path = g_build_filename(dir, name, nullptr);

  gtk_container_check_resize(GTK_CONTAINER(ui.window));  // a pending layout first
  int width = gtk_widget_get_allocated_width(ui.window);
  int height = gtk_widget_get_allocated_height(ui.window);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // GTK draws the widgets into the image itself, so other windows lying on top do not appear in
  // it.
  gtk_widget_draw(ui.window, cr);
  cairo_destroy(cr);
  if (!image_png_write(surface, path))
    ui_dialog(ui.window, GTK_MESSAGE_ERROR, "Screenshot", "Unable to save a screenshot to:\n%s",
              path);
  else
    ui_status(4000, "Screenshot saved: %s", path);
  // The clipboard copy is taken from the surface rather than the file, so it is made even when
  // saving failed. The surface must therefore live until after this block.
  if (conf.interface.screen_clipboard) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
    if (pixbuf) {
      GtkClipboard* clipboard =
          gtk_clipboard_get_for_display(gtk_widget_get_display(ui.window), GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_image(clipboard, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  cairo_surface_destroy(surface);
  g_free(path);
  g_free(name);
  g_free(dir);
  g_free(time);
}

namespace {

void show_rdsspy(bool up) {
  if (!ui.b_rdsspy || !ui.window) return;  // the window has gone
  // Setting the active state emits the toggle signal. Unblocked, rdsspy_toggle would run and act
  // on a state that is merely being displayed. The unblock must name the same function.
  ui_block(ui.b_rdsspy, (gpointer)rdsspy_toggle);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), up);
  ui_unblock(ui.b_rdsspy, (gpointer)rdsspy_toggle);
}

void show_scheduler(bool running) {
  if (!ui.b_scheduler) return;
  ui_block(ui.b_scheduler, (gpointer)scheduler_toggle);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), running);
  ui_unblock(ui.b_scheduler, (gpointer)scheduler_toggle);
}

void show_pattern_running(bool on) {
  if (!ui.b_pattern) return;
  ui_block(ui.b_pattern, (gpointer)lobeplot_toggle);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_pattern), on);
  ui_unblock(ui.b_pattern, (gpointer)lobeplot_toggle);
}

// Marks a measurement through a style class alone, independent of whether the button is shown as
// active.
void show_pattern_measuring(bool on) {
  if (!ui.b_pattern) return;
  GtkStyleContext* style = gtk_widget_get_style_context(ui.b_pattern);
  if (on)
    gtk_style_context_add_class(style, "tuvex-action");
  else
    gtk_style_context_remove_class(style, "tuvex-action");
}

// No handler is blocked here, unlike for the toggle buttons, so the selection takes effect like
// one made by the user.
void select_bandwidth(int index) {
  if (ui.c_bw) gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), index);
}

}  // namespace

// The hooks touch GTK widgets, so the modules must call them on the GTK main thread. They check
// for missing widgets themselves.
void ui_links_connect() {
  rdsspy_state_hook = show_rdsspy;
  scheduler_state_hook = show_scheduler;
  lobeplot_view = {show_pattern_running, show_pattern_measuring};
  stationlist_bw_hook = select_bandwidth;
}

namespace {

// Passes on -1 when no row is active; users of the bandwidth, de-emphasis, antenna and AGC getters
// have to expect it.
int combo_active(GtkWidget* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(combo)); }

bool toggle_active(GtkWidget* button) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
}

// Any value other than TUNER_ROTATOR_CW releases the counter-clockwise button. Blocking
// tuner_set_rotator keeps the release from issuing another rotator command.
void release_rotator(int button) {
  GtkWidget* widget = button == TUNER_ROTATOR_CW ? ui.b_cw : ui.b_ccw;
  ui_block(widget, (gpointer)tuner_set_rotator);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), FALSE);
  ui_unblock(widget, (gpointer)tuner_set_rotator);
}

}  // namespace

// The lambdas capture nothing and read the global ui at the time of the call, so the table always
// reflects the current widgets. They do not check for null: the controls must exist before the
// tuner code asks for a value.
void ui_controls_connect() {
  tuner_set_controls = {
      .bandwidth = [] { return combo_active(ui.c_bw); },
      .deemphasis = [] { return combo_active(ui.c_deemph); },
      .volume = [] { return gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_volume)); },
      .squelch = [] { return gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_squelch)); },
      .antenna = [] { return combo_active(ui.c_ant); },
      .agc = [] { return combo_active(ui.c_agc); },
      .rf_gain = [] { return toggle_active(ui.x_rf); },
      .if_gain = [] { return toggle_active(ui.x_if); },
      .alignment = [] { return gtk_adjustment_get_value(ui.adj_align); },
      .rotator_cw = [] { return toggle_active(ui.b_cw); },
      .rotator_ccw = [] { return toggle_active(ui.b_ccw); },
      .rotator_release = release_rotator,
      .antenna_for = ui_antenna_id,
      .antenna_switch = ui_antenna_switch,
  };
}
