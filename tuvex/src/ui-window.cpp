/*
 * Builds the main window, starts it and takes it down. ui_init() connects the outlets, applies the
 * style sheet, has build_window() fill the global ui record with widgets, copies the controls'
 * start values into the tuner record, and only then starts timers and shows the window. The build
 * functions depend on their order, because each packs into boxes that an earlier one created.
 * Start values are set before handlers are connected, so that building sends nothing to the tuner.
 * ui_destroy() undoes this: it stops the timers, clears ui.window so that display updates do
 * nothing, and ends the tuner thread.
 */
#include "ui-window.h"

#include <cmath>

#include "accessible.h"
#include "conf.h"
#include "dxlog-window.h"
#include "lobeplot.h"
#include "rds-details.h"
#include "rdsspy.h"
#include "scan.h"
#include "scheduler.h"
#include "settings.h"
#include "tuner.h"
#include "ui-accessible.h"
#include "ui-audio.h"
#include "ui-connect.h"
#include "ui-controls.h"
#include "ui-input.h"
#include "ui-meter.h"
#include "ui-signal.h"
#include "ui-tuner-set.h"
#include "ui-tuner-update.h"
#include "ui.h"
#include "win32.h"

// Milliseconds, slept twice on the main thread when closing with a tuner connected: 50 ms in all
// at this value.
int ui_destroy_wait_ms = 25;
// When set, it is called in place of gtk_main_quit() at the end of ui_destroy().
void (*ui_quit_hook)() = nullptr;

namespace {

#define MONO "font-family: DejaVu Sans Mono, monospace; "

// The action and wait styles apply only to checked buttons, so the class that rotator_style() adds
// shows while the button is pressed in. The meters have separate light and dark classes, one of
// which build_meters() picks.
const char css_string[] =
    "treeview, iconview { background-color: rgba(0,0,0,0); }\n"
    "button.tuvex-tune { padding: 2px; }\n"
    "button:checked.tuvex-action { color: black; outline-color: rgba(255, 255, 255, 0.3); "
    "border-color: #de4040; background-image: image(#f97e7e); }\n"
    "button:checked.tuvex-wait { color: black; outline-color: rgba(255, 255, 255, 0.3); "
    "border-color: #de9340; background-image: image(#f9bf7e); }\n"
    ".tuvex-smallest-button { padding: 1px 1px 1px 1px; }\n"
    ".tuvex-header { " MONO
    "font-size: 20pt; }\n"
    ".tuvex-status { " MONO
    "font-size: 14pt; }\n"
    ".tuvex-entry { " MONO
    "font-size: 10pt; }\n"
    ".tuvex-title { " MONO
    "font-size: 11pt; opacity: 0.5; }\n"
    ".tuvex-rt { " MONO
    "font-size: 10pt; }\n"
    "progress, trough { min-height: 1.3em; }\n"
    "progressbar.tuvex-cci progress { background-image: linear-gradient(#febbbb, #f97e7e); "
    "border-color: #de4040; }\n"
    "progressbar.tuvex-aci progress { background-image: linear-gradient(#fedfbb, #f9bf7e); "
    "border-color: #de9340; }\n"
    "progressbar.tuvex-signal progress { background-image: linear-gradient(#f3f8ff, #a9ccfb); "
    "border-color: #5e98e3; }\n"
    "progressbar.tuvex-cci-dark progress { text-shadow: 1px 1px #000; "
    "background-image: linear-gradient(#f97e7e, #de4040); border-color: #febbbb; }\n"
    "progressbar.tuvex-aci-dark progress { background-image: linear-gradient(#f9bf7e, #de9340); "
    "border-color: #fedfbb; }\n"
    "progressbar.tuvex-signal-dark progress { "
    "background-image: linear-gradient(#a9ccfb, #5e98e3); border-color: #f3f8ff; }\n"
    "scale.tuvex-align { padding-left: 0; padding-top: 0; padding-bottom: 0; }\n"
    "spinner { animation-timing-function: steps(24); }\n";

#undef MONO

// Tuning steps in kHz, one button each, in the order shown.
constexpr int STEPS[] = {5, 10, 50, 100, 200, 300};

void add_class(GtkWidget* widget, const char* name) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

void no_focus_on_click(GtkWidget* widget) { gtk_widget_set_focus_on_click(widget, FALSE); }

void pack(GtkWidget* box, GtkWidget* child, gboolean expand, gboolean fill, guint padding) {
  gtk_box_pack_start(GTK_BOX(box), child, expand, fill, padding);
}

// An event box without a visible window, with the hand cursor over it.
GtkWidget* clickable(GtkWidget* child, bool hand) {
  // A label has no window of its own to receive events, so the box catches them for it; an
  // invisible box window leaves the background as it is. With hand set, ui.click_cursor must
  // already exist, because its value is stored when the signal is connected.
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_container_add(GTK_CONTAINER(box), child);
  if (hand) {
    gtk_widget_add_events(box,
                          GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(box, "enter-notify-event", G_CALLBACK(ui_cursor), ui.click_cursor);
    g_signal_connect(box, "leave-notify-event", G_CALLBACK(ui_cursor), nullptr);
  }
  return box;
}

// A negative xalign and a width of 0 leave GTK's defaults. The event box goes out through event,
// for the caller to connect its press handler, and the label is returned.
GtkWidget* header_label(GtkWidget* box, GtkWidget** event, gboolean expand, guint padding,
                        float xalign, int width) {
  GtkWidget* label = gtk_label_new(nullptr);
  add_class(label, "tuvex-header");
  if (xalign >= 0) gtk_label_set_xalign(GTK_LABEL(label), xalign);
  if (width > 0) gtk_label_set_width_chars(GTK_LABEL(label), width);
  *event = clickable(label, false);
  pack(box, *event, expand, FALSE, padding);
  return label;
}

// Treats xalign and width as header_label() does, but neither wraps the label nor packs it,
// because callers differ in whether they need clicks.
GtkWidget* status_label(const char* tooltip, float xalign, int width) {
  GtkWidget* label = gtk_label_new(nullptr);
  add_class(label, "tuvex-status");
  if (xalign >= 0) gtk_label_set_xalign(GTK_LABEL(label), xalign);
  if (width > 0) gtk_label_set_width_chars(GTK_LABEL(label), width);
  gtk_widget_set_tooltip_text(label, tooltip);
  return label;
}

// Packs into ui.box_tools, which must exist by then, so the order of calls is the order on screen.
// Only a button made with toggle set has the "toggled" signal.
GtkWidget* tool_button(bool toggle, const char* icon, const char* tooltip) {
  GtkWidget* button = toggle ? gtk_toggle_button_new() : gtk_button_new();
  gtk_button_set_image(GTK_BUTTON(button),
                       gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_LARGE_TOOLBAR));
  gtk_widget_set_tooltip_text(button, tooltip);
  no_focus_on_click(button);
  pack(ui.box_tools, button, FALSE, FALSE, 0);
  return button;
}

GtkWidget* text_combo(const char* const* entries, int active) {
  GtkWidget* combo = gtk_combo_box_text_new();
  // entries must end with a null pointer. The row is chosen here, before the caller connects
  // "changed", so the start value triggers no command.
  for (; *entries; entries++) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), *entries);
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
  no_focus_on_click(combo);
  return combo;
}

// A meter with its text over it: one widget, drawn by the window itself, so
// that a new level redraws it alone (see ui-meter.h).
GtkWidget* meter(GtkWidget** bar, GtkWidget** label, const char* css_class, GtkSizeGroup* group) {
  *bar = ui_meter_new(css_class);
  *label = *bar;
  gtk_widget_set_hexpand(*bar, TRUE);
  // The group gives its meters one common width. bar and label point to the same widget, so the
  // update code can address level and text separately.
  gtk_size_group_add_widget(group, *bar);
  return *bar;
}

void build_header() {
  ui.box_header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(ui.box_main), ui.box_header);
  // The start value comes from the settings; ui_init() later reads it back from the button into
  // the tuner record.
  ui.b_volume = volume_init(conf.tuner.volume);
  pack(ui.box_header, ui.b_volume, FALSE, FALSE, 0);
  ui.b_squelch = squelch_init(0);
  pack(ui.box_header, ui.b_squelch, FALSE, FALSE, 0);

  ui.l_band = header_label(ui.box_header, &ui.event_band, TRUE, 4, -1, 0);
  // header_label() asks for no hand cursor, so the band label, the one in this row that shows it,
  // gets its events and cursor here.
  gtk_widget_add_events(ui.event_band,
                        GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(ui.event_band, "enter-notify-event", G_CALLBACK(ui_cursor), ui.click_cursor);
  g_signal_connect(ui.event_band, "leave-notify-event", G_CALLBACK(ui_cursor), nullptr);
  g_signal_connect(ui.event_band, "button-press-event", G_CALLBACK(ui_toggle_band), nullptr);

  // Right aligned in seven monospaced characters, so 98.500 and 101.300 keep their decimal points
  // in line.
  ui.l_freq = header_label(ui.box_header, &ui.event_freq, TRUE, 6, 1.0, 7);
  g_signal_connect(ui.event_freq, "button-press-event", G_CALLBACK(mouse_freq), nullptr);
  // Five characters: four hex digits and the question mark ui_update_pi() may add.
  ui.l_pi = header_label(ui.box_header, &ui.event_pi, TRUE, 5, 0.0, 5);
  g_signal_connect(ui.event_pi, "button-press-event", G_CALLBACK(mouse_pi), nullptr);
  ui.l_ps = header_label(ui.box_header, &ui.event_ps, TRUE, 0, 0.0, 10);
  g_signal_connect(ui.event_ps, "button-press-event", G_CALLBACK(mouse_ps), nullptr);
}

void build_tune_row() {
  ui.box_tune = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  pack(ui.box_left, ui.box_tune, FALSE, FALSE, 0);

  ui.b_scan = gtk_button_new_from_icon_name("tuvex-scan", GTK_ICON_SIZE_LARGE_TOOLBAR);
  add_class(ui.b_scan, "tuvex-tune");
  gtk_widget_set_tooltip_text(ui.b_scan, "Spectral scan");
  no_focus_on_click(ui.b_scan);
  g_signal_connect_swapped(ui.b_scan, "clicked", G_CALLBACK(scan_dialog), nullptr);
  pack(ui.box_tune, ui.b_scan, TRUE, TRUE, 0);

  ui.b_tune_back = gtk_button_new();
  ui.l_tune_back = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(ui.l_tune_back), "<span size=\"large\">↔</span>");
  gtk_container_add(GTK_CONTAINER(ui.b_tune_back), ui.l_tune_back);
  add_class(ui.b_tune_back, "tuvex-tune");
  gtk_widget_set_tooltip_text(ui.b_tune_back, "Tune back to the previous frequency");
  no_focus_on_click(ui.b_tune_back);
  g_signal_connect_swapped(ui.b_tune_back, "clicked", G_CALLBACK(tune_ui_back), nullptr);
  pack(ui.box_tune, ui.b_tune_back, TRUE, TRUE, 0);

  ui.e_freq = gtk_entry_new();
  add_class(ui.e_freq, "tuvex-entry");
  // Seven characters are enough for an entry such as 108.000.
  gtk_entry_set_max_length(GTK_ENTRY(ui.e_freq), 7);
  gtk_entry_set_width_chars(GTK_ENTRY(ui.e_freq), 8);
  pack(ui.box_tune, ui.e_freq, FALSE, FALSE, 0);

  ui.b_tune_reset = gtk_button_new_with_label("R");
  add_class(ui.b_tune_reset, "tuvex-tune");
  gtk_widget_set_tooltip_text(ui.b_tune_reset, "Reset the frequency to a nearest channel");
  no_focus_on_click(ui.b_tune_reset);
  g_signal_connect_swapped(ui.b_tune_reset, "clicked", G_CALLBACK(tune_ui_round), nullptr);
  pack(ui.box_tune, ui.b_tune_reset, TRUE, TRUE, 0);

  for (int step : STEPS) {
    char text[8];
    g_snprintf(text, sizeof(text), "%d", step);
    GtkWidget* button = gtk_button_new_with_label(text);
    add_class(button, "tuvex-tune");
    // Buttons don't ask for wheel events by themselves; without this mask the scroll handler below
    // would not be called.
    gtk_widget_add_events(button, GDK_SCROLL_MASK);
    // The step travels in the pointer argument itself, so nothing has to be allocated or outlive
    // the loop.
    g_signal_connect(button, "button-press-event", G_CALLBACK(tune_ui_step_click),
                     GINT_TO_POINTER(step));
    // The keyboard and screen readers activate it: the same step up.
    g_signal_connect(button, "clicked", G_CALLBACK(tune_ui_step_activate), GINT_TO_POINTER(step));
    char name[32];
    g_snprintf(name, sizeof(name), "Step up %d kHz", step);
    accessible_set(button, name, "Right click or scroll down steps down");
    g_signal_connect(button, "scroll-event", G_CALLBACK(tune_ui_step_scroll),
                     GINT_TO_POINTER(step));
    pack(ui.box_tune, button, TRUE, TRUE, 0);
  }
}

void build_meters() {
  // Whole range 0 to 127 with a page size of 0, so that the top value can be reached.
  // update_service() compares its rounded value with tuner.daa.
  ui.adj_align = gtk_adjustment_new(0, 0, 127, 0.5, 1, 0);
  ui.hs_align = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, ui.adj_align);
  add_class(ui.hs_align, "tuvex-align");
  gtk_scale_set_digits(GTK_SCALE(ui.hs_align), 0);
  gtk_scale_set_value_pos(GTK_SCALE(ui.hs_align), GTK_POS_RIGHT);
  g_signal_connect_swapped(ui.adj_align, "value-changed", G_CALLBACK(tuner_set_alignment), nullptr);
  pack(ui.box_left, ui.hs_align, TRUE, TRUE, 0);

  const bool dark = conf.interface.dark_theme;
  // A homogeneous box and a shared size group keep the two meters equally wide, whatever text they
  // show.
  ui.box_interference = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_box_set_homogeneous(GTK_BOX(ui.box_interference), TRUE);
  gtk_container_add(GTK_CONTAINER(ui.box_left), ui.box_interference);
  GtkSizeGroup* group = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  pack(ui.box_interference,
       meter(&ui.p_cci, &ui.l_cci, dark ? "tuvex-cci-dark" : "tuvex-cci", group), TRUE, TRUE, 0);
  pack(ui.box_interference,
       meter(&ui.p_aci, &ui.l_aci, dark ? "tuvex-aci-dark" : "tuvex-aci", group), TRUE, TRUE, 0);
  // The widgets in the group hold their own references to it, so the one from its creation can go;
  // the group lives as long as they do.
  g_object_unref(group);

  ui.box_signal = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  pack(ui.box_left, ui.box_signal, TRUE, TRUE, 0);
  ui.graph = gtk_drawing_area_new();
  // A drawing area gets no wheel events unless it asks for them.
  gtk_widget_add_events(ui.graph, GDK_SCROLL_MASK);
  g_signal_connect(ui.graph, "scroll-event", G_CALLBACK(mouse_scroll), nullptr);
  pack(ui.box_signal, ui.graph, TRUE, TRUE, 0);
  // Graph and bar are both built whatever the display setting says; ui_update_signal() feeds the
  // one in use.
  ui.p_signal = ui_meter_new(dark ? "tuvex-signal-dark" : "tuvex-signal");
  pack(ui.box_signal, ui.p_signal, FALSE, FALSE, 0);
}

void build_indicators() {
  ui.box_indicators = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(ui.box_left), ui.box_indicators);

  ui.l_st = status_label("19kHz stereo pilot indicator", 0.0, 0);
  // Clicks on this label have their own handler, so it gets an event box; the labels made next go
  // into the row bare.
  ui.event_st = clickable(ui.l_st, true);
  g_signal_connect(ui.event_st, "button-press-event", G_CALLBACK(ui_st_click), nullptr);
  pack(ui.box_indicators, ui.event_st, TRUE, TRUE, 3);

  ui.l_rds = status_label("RDS indicator", 0.0, 0);
  ui.l_tp = status_label("RDS Traffic Programme flag", -1, 0);
  ui.l_ta = status_label("RDS Traffic Announcement flag", -1, 0);
  ui.l_ms = status_label("RDS Music/Speech flag", -1, 0);
  ui.l_pty = status_label("RDS Programme Type (PTY)", 0.0, 8);
  for (GtkWidget* label : {ui.l_rds, ui.l_tp, ui.l_ta, ui.l_ms, ui.l_pty})
    pack(ui.box_indicators, label, TRUE, TRUE, 3);

  // Changes with most reports: drawn by the window, like the meters.
  ui.l_sig = ui_text_new(1.0, 12);
  add_class(ui.l_sig, "tuvex-status");
  // Setting a text also turns on the has-tooltip property, without which GTK would not emit the
  // query-tooltip signal connected below.
  gtk_widget_set_tooltip_text(ui.l_sig, "max / current signal level");
  g_signal_connect(ui.l_sig, "query-tooltip", G_CALLBACK(signal_tooltip), nullptr);
  ui.event_sig = clickable(ui.l_sig, true);
  // The text has a window of its own, which would take the presses.
  gtk_event_box_set_above_child(GTK_EVENT_BOX(ui.event_sig), TRUE);
  g_signal_connect(ui.event_sig, "button-press-event", G_CALLBACK(ui_sig_click), nullptr);
  pack(ui.box_indicators, ui.event_sig, TRUE, TRUE, 2);
}

// RF+ and IF+ take mouse presses themselves (ui_toggle_gain); the keyboard
// activates them, and the click that follows tells the tuner. A click set by
// the program itself comes without an activation and sends nothing.
void gain_activated(GtkWidget* button, gpointer) {
  // Any non-null value will do as the mark; it lives on the button, so RF+ and IF+ don't disturb
  // each other.
  g_object_set_data(G_OBJECT(button), "tuvex-activated", GINT_TO_POINTER(1));
}

void gain_clicked(GtkWidget* button, gpointer) {
  if (!g_object_get_data(G_OBJECT(button), "tuvex-activated")) return;
  // Removed before the tuner is told, so one activation covers one click and a later click set by
  // the program finds no mark.
  g_object_set_data(G_OBJECT(button), "tuvex-activated", nullptr);
  tuner_set_gain();
}

void gain_keys(GtkWidget* button) {
  g_signal_connect(button, "activate", G_CALLBACK(gain_activated), nullptr);
  // Connected with _after, so that it runs behind the click's other handlers, when the box already
  // has its new state.
  g_signal_connect_after(button, "clicked", G_CALLBACK(gain_clicked), nullptr);
}

void build_row1() {
  ui.box_row1 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
  gtk_container_add(GTK_CONTAINER(ui.box_left), ui.box_row1);
  // Must exist before the first tool_button() call, which packs into it. Homogeneous, so all the
  // tool buttons get the same width.
  ui.box_tools = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(ui.box_tools), TRUE);
  pack(ui.box_row1, ui.box_tools, FALSE, FALSE, 0);

  ui.b_connection = tool_button(true, "tuvex-connect", "Connect");
  g_signal_connect(ui.b_connection, "toggled", G_CALLBACK(connection_toggle), nullptr);
  ui.b_pattern = tool_button(true, "tuvex-pattern", "Antenna pattern");
  g_signal_connect(ui.b_pattern, "clicked", G_CALLBACK(lobeplot_toggle), nullptr);
  ui.b_settings = tool_button(false, "tuvex-settings", "Settings");
  g_signal_connect_swapped(ui.b_settings, "clicked", G_CALLBACK(settings_dialog),
                           GINT_TO_POINTER(0));
  ui.b_scheduler = tool_button(true, "tuvex-scheduler", "Scheduler");
  g_signal_connect(ui.b_scheduler, "toggled", G_CALLBACK(scheduler_toggle), nullptr);
  ui.b_rdsspy = tool_button(true, "tuvex-rdsspy", "RDS Spy Link");
  g_signal_connect_swapped(ui.b_rdsspy, "toggled", G_CALLBACK(rdsspy_toggle), nullptr);
  ui.b_dxlog = tool_button(false, "tuvex-dxlog", "DX log");
  g_signal_connect_swapped(ui.b_dxlog, "clicked", G_CALLBACK(dxlog_window_open), nullptr);
  ui.b_ontop = tool_button(true, "tuvex-top", "Stay on top");
  g_signal_connect(ui.b_ontop, "toggled", G_CALLBACK(window_on_top), nullptr);

  ui.l_agc = gtk_label_new("AGC:");
  pack(ui.box_row1, ui.l_agc, TRUE, TRUE, 0);
  // The row number is the value itself: ui_init() copies it to tuner.agc and sync_combo() selects
  // by it. Reordering the entries would change what is sent.
  static const char* const agc[] = {"highest", "high", "medium", "low", nullptr};
  ui.c_agc = text_combo(agc, conf.tuner.agc);
  g_signal_connect_swapped(ui.c_agc, "changed", G_CALLBACK(tuner_set_agc), nullptr);
  pack(ui.box_row1, ui.c_agc, TRUE, TRUE, 0);

  ui.x_rf = gtk_check_button_new_with_label("RF+");
  // Set before gain_keys() connects anything, so restoring the saved state isn't taken for a
  // user's action.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), conf.tuner.rfgain);
  g_signal_connect(ui.x_rf, "button-press-event", G_CALLBACK(ui_toggle_gain), nullptr);
  gain_keys(ui.x_rf);
  pack(ui.box_row1, ui.x_rf, FALSE, FALSE, 0);
}

void build_row2() {
  ui.box_row2 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
  gtk_container_add(GTK_CONTAINER(ui.box_left), ui.box_row2);

  ui.l_deemph = gtk_label_new(nullptr);
  pack(ui.box_row2, ui.l_deemph, FALSE, FALSE, 0);
  // As with the AGC list, the row number is the value kept in tuner.deemphasis, so 0 µs has to
  // stay in the third place.
  static const char* const deemph[] = {"50 µs", "75 µs", "0 µs", nullptr};
  ui.c_deemph = text_combo(deemph, conf.tuner.deemphasis);
  g_signal_connect_swapped(ui.c_deemph, "changed", G_CALLBACK(tuner_set_deemphasis), nullptr);
  pack(ui.box_row2, ui.c_deemph, TRUE, TRUE, 0);

  // Column 0 is the name and column 1 tells whether the row is shown. Four rows are made whatever
  // the number of antennas, so the model needn't be rebuilt to show more of them.
  ui.ant_model = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_BOOLEAN);
  for (int i = 0; i < 4; i++) {
    // The name array or a single entry may be null; such an antenna gets an empty name.
    const char* name =
        conf.antenna.ant_name && conf.antenna.ant_name[i] ? conf.antenna.ant_name[i] : "";
    // With a count of 2, rows 0 and 1 are shown and rows 2 and 3 hidden.
    gtk_list_store_insert_with_values(ui.ant_model, nullptr, -1, 0, name, 1, i < conf.antenna.count,
                                      -1);
  }
  // The combo sees only the rows the filter lets through. The hidden ones come last, so a visible
  // row's number is still the antenna's number.
  GtkTreeModel* visible = gtk_tree_model_filter_new(GTK_TREE_MODEL(ui.ant_model), nullptr);
  gtk_tree_model_filter_set_visible_column(GTK_TREE_MODEL_FILTER(visible), 1);
  ui.c_ant = gtk_combo_box_new_with_model(visible);
  // The combo now holds the filter, and the filter holds the store, so this reference isn't needed
  // any more.
  g_object_unref(visible);
  GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(ui.c_ant), renderer, TRUE);
  gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(ui.c_ant), renderer, "text", 0, nullptr);
  // Chosen before "changed" is connected, so it sends no antenna command.
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
  no_focus_on_click(ui.c_ant);
  g_signal_connect_swapped(ui.c_ant, "changed", G_CALLBACK(tuner_set_antenna), nullptr);
  pack(ui.box_row2, ui.c_ant, TRUE, TRUE, 0);

  ui.box_rotator = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  pack(ui.box_row2, ui.box_rotator, TRUE, TRUE, 0);
  // Holds the addresses of the ui fields, which lets one loop create both buttons and store them
  // where the rest of the program looks.
  struct {
    GtkWidget** button;
    GtkWidget** label;
    const char* tooltip;
    intptr_t direction;
  } rotators[] = {
      {&ui.b_cw, &ui.l_cw, "Rotate antenna clockwise", TUNER_ROTATOR_CW},
      {&ui.b_ccw, &ui.l_ccw, "Rotate antenna counterclockwise", TUNER_ROTATOR_CCW},
  };
  for (auto& r : rotators) {
    *r.button = gtk_toggle_button_new();
    *r.label = gtk_label_new(nullptr);
    gtk_container_add(GTK_CONTAINER(*r.button), *r.label);
    gtk_widget_set_tooltip_text(*r.button, r.tooltip);
    no_focus_on_click(*r.button);
    // With the swapped connection the handler receives the direction as its first argument.
    // update_service() blocks this same function when it sets the buttons itself.
    g_signal_connect_swapped(*r.button, "toggled", G_CALLBACK(tuner_set_rotator),
                             reinterpret_cast<gpointer>(r.direction));
    pack(ui.box_rotator, *r.button, TRUE, TRUE, 0);
  }

  ui.l_bw = gtk_label_new("BW:");
  gtk_widget_set_tooltip_text(ui.l_bw, "FIR digital filter -3dB bandwidth");
  pack(ui.box_row2, ui.l_bw, TRUE, TRUE, 0);
  ui.c_bw = ui_bandwidth_new();
  no_focus_on_click(ui.c_bw);
  // Connected although the list may still change: ui_update_mode() blocks this handler while it
  // refills the list.
  g_signal_connect_swapped(ui.c_bw, "changed", G_CALLBACK(tuner_set_bandwidth), nullptr);
  pack(ui.box_row2, ui.c_bw, TRUE, TRUE, 0);

  ui.x_if = gtk_check_button_new_with_label("IF+");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), conf.tuner.ifgain);
  g_signal_connect(ui.x_if, "button-press-event", G_CALLBACK(ui_toggle_gain), nullptr);
  gain_keys(ui.x_if);
  pack(ui.box_row2, ui.x_if, FALSE, FALSE, 0);
}

void build_af() {
  ui.af_model = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_STRING);
  // Sorted by the numeric code, not by the text, where 100.1 would come before 87.6.
  // ui_update_af() can therefore append without looking for the right place.
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(ui.af_model), 0, GTK_SORT_ASCENDING);
  const bool horizontal = conf.interface.horizontal_af;
  ui.box_af = gtk_box_new(horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 0);
  ui.l_af = gtk_label_new(horizontal ? "A\nF" : "  AF:  ");
  add_class(ui.l_af, "tuvex-title");
  pack(ui.box_af, ui.l_af, FALSE, FALSE, 3);

  if (horizontal) {
    gtk_widget_set_valign(ui.l_af, GTK_ALIGN_CENTER);
    ui.af_view = gtk_icon_view_new_with_model(GTK_TREE_MODEL(ui.af_model));
    GtkIconView* view = GTK_ICON_VIEW(ui.af_view);
    gtk_icon_view_set_text_column(view, 1);
    // No picture column: -1 switches it off and leaves the text alone.
    gtk_icon_view_set_pixbuf_column(view, -1);
    gtk_icon_view_set_item_padding(view, 0);
    gtk_icon_view_set_spacing(view, 0);
    gtk_icon_view_set_row_spacing(view, 0);
    gtk_icon_view_set_margin(view, 0);
    gtk_icon_view_set_activate_on_single_click(view, TRUE);
    g_signal_connect(ui.af_view, "selection-changed", G_CALLBACK(tune_ui_af_iconview), nullptr);
  } else {
    ui.af_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(ui.af_model));
    GtkTreeView* view = GTK_TREE_VIEW(ui.af_view);
    gtk_tree_view_set_activate_on_single_click(view, TRUE);
    gtk_tree_view_set_headers_visible(view, FALSE);
    GtkTreeViewColumn* id = gtk_tree_view_column_new_with_attributes(
        "ID", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    // The code column exists in the view but isn't shown; users see only the frequency text.
    gtk_tree_view_column_set_visible(id, FALSE);
    gtk_tree_view_append_column(view, id);
    gtk_tree_view_append_column(
        view, gtk_tree_view_column_new_with_attributes("FREQ", gtk_cell_renderer_text_new(), "text",
                                                       1, nullptr));
    ui.af_autoscroll = 0;
    g_signal_connect(ui.af_view, "row-activated", G_CALLBACK(tune_ui_af_treeview), nullptr);
    // The view gets a new size after a row has been added. ui_update_af() has by then noted in
    // ui.af_autoscroll whether the list stood at its top.
    g_signal_connect(ui.af_view, "size-allocate", G_CALLBACK(ui_af_autoscroll), nullptr);
  }
  // Keeps the list out of the Tab order.
  gtk_widget_set_can_focus(ui.af_view, FALSE);
  ui.af_scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(ui.af_scroll), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(ui.af_scroll), ui.af_view);
  pack(ui.box_af, ui.af_scroll, TRUE, TRUE, 0);
}

void build_radiotext() {
  for (int i = 0; i < 2; i++) {
    ui.l_rt[i] = gtk_label_new(nullptr);
    add_class(ui.l_rt[i], "tuvex-rt");
    gtk_label_set_xalign(GTK_LABEL(ui.l_rt[i]), 0.0);
    // A RadioText has at most 64 characters, so a full line fits without widening the window,
    // which sizes itself to its contents.
    gtk_label_set_width_chars(GTK_LABEL(ui.l_rt[i]), 66);
    ui.event_rt[i] = clickable(ui.l_rt[i], false);
    gtk_widget_add_events(ui.event_rt[i], GDK_BUTTON_PRESS_MASK);
    // The index passed here is the one ui_update_rt() uses for the same label.
    g_signal_connect(ui.event_rt[i], "button-press-event", G_CALLBACK(mouse_rt),
                     GINT_TO_POINTER(i));
    pack(ui.box_main, ui.event_rt[i], FALSE, FALSE, 0);
  }
}

void build_window() {
  ui.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(ui.window), "TUVEX");
  gtk_window_set_default_icon_name("tuvex");
  gtk_window_set_position(GTK_WINDOW(ui.window), GTK_WIN_POS_CENTER);
  // A saved position is used only when neither coordinate is negative; otherwise the window stays
  // centred.
  if (conf.interface.restore_position && conf.window.x >= 0 && conf.window.y >= 0)
    gtk_window_move(GTK_WINDOW(ui.window), conf.window.x, conf.window.y);
  gtk_container_set_border_width(GTK_CONTAINER(ui.window), 0);
  g_signal_connect(ui.window, "realize", G_CALLBACK(win32_realize), nullptr);

  // Must come before the build functions, since clickable() and build_header() hand the cursor's
  // present value to their signal connections.
  ui.click_cursor = gdk_cursor_new_for_display(gdk_display_get_default(), GDK_HAND2);
  ui.event_outer = gtk_event_box_new();
  gtk_container_set_border_width(GTK_CONTAINER(ui.event_outer), 0);
  gtk_container_add(GTK_CONTAINER(ui.window), ui.event_outer);
  ui.event_inner = gtk_event_box_new();
  gtk_container_set_border_width(GTK_CONTAINER(ui.event_inner), 1);
  gtk_container_add(GTK_CONTAINER(ui.event_outer), ui.event_inner);
  ui.box_main = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(ui.box_main), 2);
  gtk_container_add(GTK_CONTAINER(ui.event_inner), ui.box_main);

  build_header();
  ui.box_middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  pack(ui.box_main, ui.box_middle, TRUE, TRUE, 0);
  ui.box_left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  pack(ui.box_middle, ui.box_left, TRUE, TRUE, 0);
  build_tune_row();
  build_meters();
  build_indicators();
  build_row1();
  build_row2();
  build_af();
  // Laid out horizontally, the list becomes another row of the left column; otherwise it stands
  // beside that column at its natural width.
  if (conf.interface.horizontal_af)
    pack(ui.box_left, ui.box_af, TRUE, TRUE, 0);
  else
    pack(ui.box_middle, ui.box_af, FALSE, FALSE, 0);
  build_radiotext();
  ui.l_clock = gtk_label_new(nullptr);
  pack(ui.box_main, ui.l_clock, FALSE, FALSE, 0);
}

void apply_style() {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css_string, -1, nullptr);
  // Applies to every window on the screen, not just the main one. 800 is GTK's user priority, so
  // these rules win over the theme's. The screen keeps its own reference, which allows the unref
  // below.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            800);
  g_object_unref(provider);
}

}  // namespace

// The order matters. Outlets come first, since later steps may already report changes; the window
// must exist before its controls are read; and the tuner record must be filled before the
// synchronisation timer starts.
void ui_init() {
  scan_key_press = G_CALLBACK(keyboard_press);
  scan_key_release = G_CALLBACK(keyboard_release);
  win32_set_main(&ui.window, &ui.b_ontop);
  ui_report_connect();
  ui_links_connect();
  ui_controls_connect();
  ui_tuner_update_connect();
  apply_style();
  build_window();

  tuner_rds_init();
  // From here to ifgain the record takes over what the controls show, so that both sides start out
  // equal and update_service() finds nothing to correct.
  tuner.volume =
      static_cast<int>(std::lround(gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_volume))));
  tuner.squelch =
      static_cast<int>(std::lround(gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_squelch))));
  tuner.daa = static_cast<int>(std::lround(gtk_adjustment_get_value(ui.adj_align)));
  tuner.agc = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_agc));
  tuner.deemphasis = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_deemph));
  tuner.antenna = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_ant));
  tuner.rfgain = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.x_rf));
  tuner.ifgain = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.x_if));
  tuner_clear_all();

  for (int i = 0; i < 4; i++) tuner_set_offset(i, conf.antenna.ant_offset[i]);
  tuner.mode = 0;
  tuner.filter = -1;
  // Goes through because last_mode starts at -1, and fills the bandwidth list that the next lines
  // need.
  ui_update_mode();
  GtkTreeModel* bw = gtk_combo_box_get_model(GTK_COMBO_BOX(ui.c_bw));
  // Selects the last row. An empty list gives -1, which is no selection. The handler is connected
  // by now, so a change of row calls tuner_set_bandwidth().
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), gtk_tree_model_iter_n_children(bw, nullptr) - 1);

  ui_update_service();
  scan_init();

  gtk_window_set_decorated(GTK_WINDOW(ui.window), !conf.interface.hide_decorations);
  // The size follows from the contents alone, so hiding a part makes the window smaller.
  gtk_window_set_resizable(GTK_WINDOW(ui.window), FALSE);
  // The contents are complete before the window shows: it maps at its final
  // size, and what the settings hide is neither laid out nor mapped.
  gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(ui.window)));
  // Hiding has to follow show_all, which would otherwise make these widgets visible again.
  if (!conf.antenna.show_alignment) gtk_widget_hide(ui.hs_align);
  if (conf.interface.hide_interference) gtk_widget_hide(ui.box_interference);
  if (conf.interface.hide_radiotext) {
    gtk_widget_hide(ui.event_rt[0]);
    gtk_widget_hide(ui.event_rt[1]);
  }
  if (conf.interface.hide_statusbar) gtk_widget_hide(ui.l_clock);

  ui_rotator_button_swap();
  ui_antenna_update();
  gtk_widget_show(ui.window);
  // Typed digits go to the entry anyway; Tab starts from there.
  gtk_window_set_focus(GTK_WINDOW(ui.window), ui.e_freq);
  ui_accessible_init();

  g_signal_connect(ui.window, "configure-event", G_CALLBACK(ui_window_event), nullptr);
  g_signal_connect(ui.window, "key-press-event", G_CALLBACK(keyboard_press), nullptr);
  g_signal_connect(ui.window, "key-release-event", G_CALLBACK(keyboard_release), nullptr);
  // Handlers run in the order they are connected, so mouse_window() sees a press before the RDS
  // details do.
  g_signal_connect(ui.window, "button-press-event", G_CALLBACK(mouse_window), ui.window);
  // Clicks on the RDS indicator, which has no window of its own, arrive here,
  // after a Shift press has had its chance to move the window.
  g_signal_connect(ui.window, "button-press-event", G_CALLBACK(rds_details_indicator_press),
                   nullptr);
  g_signal_connect(ui.window, "delete-event", G_CALLBACK(ui_delete_event), nullptr);
  g_signal_connect(ui.window, "destroy", G_CALLBACK(ui_destroy), nullptr);

  // The ids are kept because ui_destroy() must remove the timers before the widgets go.
  ui.clock_timeout = g_timeout_add(1000, ui_update_clock, ui.l_clock);
  ui.title_timeout = g_timeout_add(1000, ui_update_title, nullptr);

  signal_init();

  // Last, so that the dialog opens over a finished window whose handlers are all in place.
  if (conf.interface.auto_connect) connection_dialog(TRUE);
}

gboolean ui_cursor(GtkWidget* widget, GdkEvent*, gpointer cursor) {
  // Null until the widget is realized. A null cursor, passed on leaving, gives back the parent's.
  // FALSE lets other handlers see the event.
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window) gdk_window_set_cursor(window, static_cast<GdkCursor*>(cursor));
  return FALSE;
}

void window_on_top(GtkToggleButton* button) {
  gtk_window_set_keep_above(GTK_WINDOW(ui.window), gtk_toggle_button_get_active(button));
}

gboolean ui_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  // Written before the question, so the settings are saved even if the user then decides to stay.
  conf_write();
  // TRUE keeps the window open, hence the negation: a yes gives FALSE and lets GTK destroy it.
  if (tuner.thread && conf.interface.disconnect_confirm)
    return !ui_ask("Tuner is currently connected.\nAre you sure you want to quit?");
  return FALSE;
}

// The first part runs only when the main window itself is being destroyed; called with null or
// another widget, the function just ends the tuner thread and the main loop.
void ui_destroy(GtkWidget* widget, gpointer) {
  // The widgets are going: no timer may fire on them, and every display
  // update (values still queued from the link among them) does nothing.
  if (widget && widget == ui.window && gtk_widget_in_destruction(widget)) {
    // Taken by address, so that each id can be set to 0 after its removal and no later call
    // removes it twice.
    for (guint* source : {&ui.clock_timeout, &ui.title_timeout, &ui.service_timeout}) {
      if (*source) g_source_remove(*source);
      *source = 0;
    }
    // no_window() tests this pointer, so clearing it is what silences the update handlers.
    ui.window = nullptr;
  }
  if (tuner.thread) {
    // The command goes out first and the pause gives it time to be written; only then is the
    // thread cancelled, with a second pause for it to stop. The waits are in microseconds, so 25
    // becomes 25000.
    tuner_write(tuner.thread, "X");
    g_usleep(ui_destroy_wait_ms * 1000);
    tuner_thread_cancel(tuner.thread);
    g_usleep(ui_destroy_wait_ms * 1000);
  }
  if (ui_quit_hook)
    ui_quit_hook();
  else if (gtk_main_level() > 0)
    gtk_main_quit();
}

gboolean ui_window_event(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  // Keeps the latest position in the settings, where conf_write() finds it on closing and
  // build_window() on the next start. Returning FALSE leaves the event to GTK's own handling,
  // which the window needs.
  gtk_window_get_position(GTK_WINDOW(widget), &conf.window.x, &conf.window.y);
  return FALSE;
}
