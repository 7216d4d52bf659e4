/*
 * Shows the settings dialog: it fills widgets from conf, waits for the answer, and on Save copies
 * the widgets back into conf, applies changes to the running program and has conf written out.
 * settings_dialog runs that cycle: the build functions create the pages, save() reads them, and
 * dialog_destroyed clears the pointer that tells whether a dialog is open. The file-scope widget
 * pointers join the two halves, so saving has to happen before the dialog is destroyed. Until
 * Save, edits live in the widgets; a captured key lives in its button's label.
 */
#include "settings.h"

#include <cstring>
#include <initializer_list>

#include "accessible.h"
#include "conf.h"
#include "log.h"
#include "project-doc.h"
#include "rdsspy.h"
#include "settings-scheduler.h"
#include "stationlist.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui-signal.h"
#include "ui.h"
#include "win32.h"

namespace {

constexpr char FMLIST_URL[] = "https://www.fmlist.org/";
constexpr char RDSSPY_URL[] = "https://rdsspy.com/";

constexpr guint KEY_SHIFT_L = 65505;
constexpr guint KEY_SHIFT_R = 65506;

// The position in this array is the value the conf.rds error fields hold, because the combos store
// their index: 0 for no errors, 2 for large.
constexpr const char* ERROR_LEVELS[] = {"no errors", "small", "large"};

// The dialog's widgets; they exist only while the dialog is open.
GtkWidget* dialog;
GtkWidget* notebook;

GtkWidget* page_interface;
GtkWidget* grid_interface;
GtkWidget* l_init_freq;
GtkWidget* s_init_freq;
GtkWidget* l_event;
GtkWidget* c_event;
GtkWidget* x_utc;
GtkWidget* x_autoconnect;
GtkWidget* x_fmstep;
GtkWidget* x_amstep;
GtkWidget* x_disconnect_confirm;
GtkWidget* x_auto_reconnect;
GtkWidget* x_grab_focus;
GtkWidget* x_screen_clipboard;

GtkWidget* page_appearance;
GtkWidget* grid_appearance;
GtkWidget* x_hide_decorations;
GtkWidget* x_hide_interference;
GtkWidget* x_hide_radiotext;
GtkWidget* x_hide_status;
GtkWidget* x_restore_pos;
GtkWidget* x_title_tuner_info;
GtkWidget* x_accessibility;
GtkWidget* x_horizontal_af;
GtkWidget* x_dark_theme;

GtkWidget* page_signal;
GtkWidget* grid_signal;
GtkWidget* l_unit;
GtkWidget* c_unit;
GtkWidget* l_display;
GtkWidget* c_display;
GtkWidget* l_signal_mode;
GtkWidget* c_signal_mode;
GtkWidget* l_colors;
GtkWidget* box_colors;
GtkWidget* c_mono;
GtkWidget* c_stereo;
GtkWidget* c_rds;
GtkWidget* l_colors_dark;
GtkWidget* box_colors_dark;
GtkWidget* c_mono_dark;
GtkWidget* c_stereo_dark;
GtkWidget* c_rds_dark;
GtkWidget* l_height;
GtkWidget* s_height;
GtkWidget* l_signal_offset;
GtkWidget* s_signal_offset;
GtkWidget* x_scroll;
GtkWidget* x_avg;
GtkWidget* x_grid;

GtkWidget* page_rds;
GtkWidget* grid_rds;
GtkWidget* l_pty;
GtkWidget* c_pty;
GtkWidget* x_rds_reset;
GtkWidget* l_rds_timeout;
GtkWidget* s_rds_timeout;
GtkWidget* l_ps_info_error;
GtkWidget* c_ps_info_error;
GtkWidget* l_ps_data_error;
GtkWidget* c_ps_data_error;
GtkWidget* x_ps_prog;
GtkWidget* x_ps_prog_override;
GtkWidget* l_rt_info_error;
GtkWidget* c_rt_info_error;
GtkWidget* l_rt_data_error;
GtkWidget* c_rt_data_error;
GtkWidget* x_rt_prog;
GtkWidget* x_rt_prog_override;

GtkWidget* page_ant;
GtkWidget* grid_ant;
GtkWidget* x_alignment;
GtkWidget* x_swap_rotator;
GtkWidget* l_ant_count;
GtkWidget* c_ant_count;
GtkWidget* x_ant_clear_rds;
GtkWidget* x_ant_switching;
// Index i belongs to the antenna lettered 'A' + i, in these four arrays as in conf.antenna.
GtkWidget* s_ant_start[CONF_ANTENNAS];
GtkWidget* s_ant_stop[CONF_ANTENNAS];
GtkWidget* e_ant_name[CONF_ANTENNAS];
GtkWidget* s_ant_offset[CONF_ANTENNAS];

GtkWidget* page_logs;
GtkWidget* grid_logs;
GtkWidget* l_fmlist;
GtkWidget* l_rdsspy_port;
GtkWidget* s_rdsspy_port;
GtkWidget* x_rdsspy_auto;
GtkWidget* x_rdsspy_run;
GtkWidget* c_rdsspy_command;
GtkWidget* x_stationlist;
GtkWidget* l_stationlist_port;
GtkWidget* s_stationlist_port;
GtkWidget* l_listen_address;
GtkWidget* e_listen_address;
GtkWidget* l_listen_warning;
GtkWidget* x_rds_logging;
GtkWidget* x_replace;
GtkWidget* l_log_dir;
// The button on the page; c_log_dir_dialog is the chooser window that it opens. The screenshot
// directory has the same pair.
GtkWidget* c_log_dir;
GtkWidget* c_log_dir_dialog;
GtkWidget* l_screen_dir;
GtkWidget* c_screen_dir;
GtkWidget* c_screen_dir_dialog;

GtkWidget* page_key;
GtkWidget* grid_key;
GtkWidget* l_tune_up;
GtkWidget* b_tune_up;
GtkWidget* l_tune_down;
GtkWidget* b_tune_down;
GtkWidget* l_tune_up_5;
GtkWidget* b_tune_up_5;
GtkWidget* l_tune_down_5;
GtkWidget* b_tune_down_5;
GtkWidget* l_tune_up_1000;
GtkWidget* b_tune_up_1000;
GtkWidget* l_tune_down_1000;
GtkWidget* b_tune_down_1000;
GtkWidget* l_tune_back;
GtkWidget* b_tune_back;
GtkWidget* l_reset;
GtkWidget* b_reset;
GtkWidget* l_screen;
GtkWidget* b_screen;
GtkWidget* l_bw_up;
GtkWidget* b_bw_up;
GtkWidget* l_bw_down;
GtkWidget* b_bw_down;
GtkWidget* l_bw_auto;
GtkWidget* b_bw_auto;
GtkWidget* l_rotate_cw;
GtkWidget* b_rotate_cw;
GtkWidget* l_rotate_ccw;
GtkWidget* b_rotate_ccw;
GtkWidget* l_switch_ant;
GtkWidget* b_switch_ant;
GtkWidget* l_key_ps_mode;
GtkWidget* b_key_ps_mode;
GtkWidget* l_scan_toggle;
GtkWidget* b_key_scan_toggle;
GtkWidget* l_scan_prev;
GtkWidget* b_key_scan_prev;
GtkWidget* l_scan_next;
GtkWidget* b_key_scan_next;
GtkWidget* l_stereo_toggle;
GtkWidget* b_key_stereo_toggle;
GtkWidget* l_mode_toggle;
GtkWidget* b_key_mode_toggle;

GtkWidget* page_presets;
GtkWidget* presets_wrapper;
GtkWidget* grid_presets;
GtkWidget* s_presets[CONF_PRESETS];
GtkWidget* l_presets_unit;
GtkWidget* l_presets_info;

GtkWidget* page_about;

// The Keyboard page's rows, in their order.
struct key_row_t {
  // One row drives both directions: build_keyboard creates the widgets and stores them through l
  // and b, and save_keyboard reads the button's label back through b into value.
  const char* label;
  GtkWidget** l;
  const char* l_name;
  GtkWidget** b;
  const char* b_name;
  // Points straight into conf.keyboard, so writing through it changes the live binding.
  gint* value;
};

// Stringizes the variable names, so the widget names follow them, and takes the address of the
// conf.keyboard field. A new key needs its two widget variables and one row here; building and
// saving then pick it up.
#define KEY_ROW(text, l, b, field) \
  { text, &l, #l, &b, #b, &conf.keyboard.field }
const key_row_t key_rows[] = {
    KEY_ROW("Tune up", l_tune_up, b_tune_up, tune_up),
    KEY_ROW("Tune down", l_tune_down, b_tune_down, tune_down),
    KEY_ROW("Fine tune up", l_tune_up_5, b_tune_up_5, tune_fine_up),
    KEY_ROW("Fine tune down", l_tune_down_5, b_tune_down_5, tune_fine_down),
    KEY_ROW("Tune +1 MHz", l_tune_up_1000, b_tune_up_1000, tune_jump_up),
    KEY_ROW("Tune -1 MHz", l_tune_down_1000, b_tune_down_1000, tune_jump_down),
    KEY_ROW("Tune back", l_tune_back, b_tune_back, tune_back),
    KEY_ROW("Reset frequency", l_reset, b_reset, tune_reset),
    KEY_ROW("Screenshot", l_screen, b_screen, screenshot),
    KEY_ROW("Increase bandwidth", l_bw_up, b_bw_up, bw_up),
    KEY_ROW("Decrease bandwidth", l_bw_down, b_bw_down, bw_down),
    KEY_ROW("Adaptive bandwidth", l_bw_auto, b_bw_auto, bw_auto),
    KEY_ROW("Rotate CW", l_rotate_cw, b_rotate_cw, rotate_cw),
    KEY_ROW("Rotate CCW", l_rotate_ccw, b_rotate_ccw, rotate_ccw),
    KEY_ROW("Switch antenna", l_switch_ant, b_switch_ant, switch_antenna),
    KEY_ROW("Toggle RDS PS mode", l_key_ps_mode, b_key_ps_mode, rds_ps_mode),
    KEY_ROW("Toggle spectral scan", l_scan_toggle, b_key_scan_toggle, scan_toggle),
    KEY_ROW("Switch to previous scan mark", l_scan_prev, b_key_scan_prev, scan_prev),
    KEY_ROW("Switch to next scan mark", l_scan_next, b_key_scan_next, scan_next),
    KEY_ROW("Stereo toggle", l_stereo_toggle, b_key_stereo_toggle, stereo_toggle),
    KEY_ROW("Mode toggle", l_mode_toggle, b_key_mode_toggle, mode_toggle),
};
#undef KEY_ROW

// ---- Building blocks ----

// Gives a widget its variable's name, so the open dialog can be searched.
GtkWidget* named(GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  return widget;
}
#define NAMED(var, widget) (var = named(widget, #var))

// Names an array element as the code writes it: s_presets with i = 3 gives s_presets[3]. GTK
// copies the name, so the local buffer need not outlive the call.
GtkWidget* indexed(GtkWidget* widget, const char* name, int i) {
  char text[64];
  g_snprintf(text, sizeof(text), "%s[%d]", name, i);
  return named(widget, text);
}

// A page of one grid: a vertical box (spacing 5, border 4) holding it.
void grid_page(GtkWidget** page, const char* page_name, GtkWidget** grid, const char* grid_name) {
  *page = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 5), page_name);
  gtk_container_set_border_width(GTK_CONTAINER(*page), 4);
  *grid = named(gtk_grid_new(), grid_name);
  gtk_grid_set_row_spacing(GTK_GRID(*grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(*grid), 4);
  gtk_grid_set_row_homogeneous(GTK_GRID(*grid), FALSE);
  gtk_box_pack_start(GTK_BOX(*page), *grid, FALSE, FALSE, 0);
}
// Passes the two variables by address, so they are filled in, and their spelled-out names as
// widget names.
#define GRID_PAGE(page, grid) grid_page(&page, #page, &grid, #grid)

void attach(GtkWidget* grid, GtkWidget* child, int column, int row, int width = 1) {
  gtk_grid_attach(GTK_GRID(grid), child, column, row, width, 1);
}

GtkWidget* label_left(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  // halign places the label within its grid cell; xalign sets the text within the label, which
  // counts when the label is wider than its text.
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0);
  return label;
}

// A stored value outside the range is clamped by the adjustment, so Save writes the clamped one
// back. The page size of 0 keeps upper itself reachable, as GTK stops at upper minus page size.
GtkWidget* spin_new(double value, double lower, double upper, double step, double page,
                    guint digits = 0) {
  GtkAdjustment* adjustment = gtk_adjustment_new(value, lower, upper, step, page, 0);
  GtkWidget* spin = gtk_spin_button_new(adjustment, 0, digits);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  return spin;
}

// The value a spin shows, taking its typed text first.
int spin_int(GtkWidget* spin) {
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

// Keeps the fraction that spin_int would round away; the level offset, shown with one decimal,
// needs it.
double spin_double(GtkWidget* spin) {
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  return gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin));
}

// The entry's position is the value that goes to conf, so the order of entries is part of the
// stored settings: inserting one in the middle would change the meaning of values already saved.
// An active of -1 selects nothing, and combo_index then returns -1.
GtkWidget* combo_new(std::initializer_list<const char*> entries, int active) {
  GtkWidget* combo = gtk_combo_box_text_new();
  for (const char* entry : entries)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), entry);
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
  return combo;
}

GtkWidget* error_combo(int active) {
  return combo_new({ERROR_LEVELS[0], ERROR_LEVELS[1], ERROR_LEVELS[2]}, active);
}

int combo_index(GtkWidget* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(combo)); }

GtkWidget* check_new(const char* label, gboolean active, const char* tooltip = nullptr) {
  GtkWidget* check = gtk_check_button_new_with_label(label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), active);
  if (tooltip) gtk_widget_set_tooltip_text(check, tooltip);
  return check;
}

gboolean checked(GtkWidget* check) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) ? TRUE : FALSE;
}

GtkWidget* separator() { return gtk_separator_new(GTK_ORIENTATION_HORIZONTAL); }

// The widgets of one text's error correction on the RDS page.
struct correction_t {
  // Borrowed pointers, created by build_rds and handed over for layout only; l_ members are
  // labels, c_ members combos and x_ members check buttons. The order matters, since build_rds
  // fills the struct by position.
  GtkWidget *l_info, *c_info, *l_data, *c_data, *x_prog, *x_override;
};

// Lays one text's error correction out from row on: a separator and the
// heading, the error levels of group type / position and of data, then the
// progressive correction and its override.
void attach_correction(GtkWidget* grid, int row, const char* heading, const correction_t& w) {
  // Six rows are taken, row to row + 5: the PS block starts at 3 and ends at 8, which is why the
  // RT block starts at 9.
  attach(grid, separator(), 0, row, 2);
  attach(grid, label_left(heading), 0, row + 1, 2);
  attach(grid, w.l_info, 0, row + 2);
  attach(grid, w.c_info, 1, row + 2);
  attach(grid, w.l_data, 0, row + 3);
  attach(grid, w.c_data, 1, row + 3);
  attach(grid, w.x_prog, 0, row + 4, 2);
  attach(grid, w.x_override, 0, row + 5, 2);
}

// A label whose links open in the desktop's handler.
GtkWidget* link_label(const char* markup) {
  GtkWidget* label = gtk_label_new(nullptr);
  // The text is parsed as markup, so a bare & in an address would break it; callers build it with
  // g_markup_printf_escaped.
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_signal_connect(label, "activate-link", G_CALLBACK(win32_uri), nullptr);
  return label;
}

GtkWidget* color_button(const GdkRGBA* color, const char* title) {
  GtkWidget* button = gtk_color_button_new_with_rgba(color);
  // Stored colours may carry transparency; keep it.
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(button), TRUE);
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button), color);
  gtk_color_button_set_title(GTK_COLOR_BUTTON(button), title);
  gtk_widget_set_tooltip_text(button, title);
  return button;
}

// Hands the three buttons back through the pointers, for read_color at Save, and returns the box
// that holds them. The light and dark colours have separate sets, both editable whichever theme is
// in use.
GtkWidget* color_box(GtkWidget** mono, const char* mono_name, const GdkRGBA* mono_color,
                     GtkWidget** stereo, const char* stereo_name, const GdkRGBA* stereo_color,
                     GtkWidget** rds, const char* rds_name, const GdkRGBA* rds_color) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
  *mono = named(color_button(mono_color, "Mono color"), mono_name);
  *stereo = named(color_button(stereo_color, "Stereo color"), stereo_name);
  *rds = named(color_button(rds_color, "RDS color"), rds_name);
  for (GtkWidget* button : {*mono, *stereo, *rds})
    gtk_box_pack_start(GTK_BOX(box), button, TRUE, TRUE, 0);
  return box;
}
#define COLOR_BOX(m, mc, st, sc, r, rc) color_box(&m, #m, &mc, &st, #st, &sc, &r, #r, &rc)

void read_color(GtkWidget* button, GdkRGBA* color) {
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), color);
}

// What a screen reader calls the controls whose label is not simply the one
// before them; the rest are named after their labels and tooltips.
void name_for_screen_readers() {
  // Letters follow the index, 0 giving A, to match the visible Range and Ant labels.
  for (int i = 0; i < CONF_ANTENNAS; i++) {
    char name[64];
    const char letter = static_cast<char>('A' + i);
    g_snprintf(name, sizeof(name), "Range %c start [kHz]", letter);
    accessible_set(s_ant_start[i], name, nullptr);
    g_snprintf(name, sizeof(name), "Range %c end [kHz]", letter);
    accessible_set(s_ant_stop[i], name, nullptr);
    g_snprintf(name, sizeof(name), "Ant %c name", letter);
    accessible_set(e_ant_name[i], name, nullptr);
    g_snprintf(name, sizeof(name), "Ant %c frequency offset [kHz]", letter);
    accessible_set(s_ant_offset[i], name, nullptr);
  }
  for (int i = 0; i < CONF_PRESETS; i++) {
    char name[32];
    g_snprintf(name, sizeof(name), "Preset F%d [kHz]", i + 1);
    accessible_set(s_presets[i], name, nullptr);
  }
  // These two take the whole dialog, so they run after the pages are in it and after the names
  // above are set.
  accessible_name_buttons(dialog);
  accessible_name_fields(dialog);
}

gboolean on_top() {
  // ui.b_ontop is tested first, since without the button there is no state to read and the answer
  // is false.
  return ui.b_ontop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_ontop));
}

// A folder chooser button with its own dialog, starting at dir when set.
GtkWidget* folder_chooser(GtkWidget** chooser_dialog, const char* dialog_name, const char* title,
                          const char* dir) {
  *chooser_dialog =
      named(gtk_file_chooser_dialog_new(title, GTK_WINDOW(dialog),
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr),
            dialog_name);
  g_signal_connect(*chooser_dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  // When the main window is kept on top, the chooser has to be as well, or it could open behind
  // it.
  if (on_top()) gtk_window_set_keep_above(GTK_WINDOW(*chooser_dialog), TRUE);
  // The button is what goes on the page; it opens the dialog made above and reflects the folder
  // chosen there.
  GtkWidget* button = gtk_file_chooser_button_new_with_dialog(*chooser_dialog);
  // A null or empty dir leaves the chooser without a preset folder and the button without a
  // tooltip.
  if (dir && *dir) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(button), dir);
    // The button shows the last part only.
    gtk_widget_set_tooltip_text(button, dir);
  }
  return button;
}

// The folders the program writes to when their setting is empty, shown on
// the Logs page; created, so that the chooser can show them.
gchar* shown_log_dir;
gchar* shown_screen_dir;

// Returns the setting itself when it is set, otherwise the default folder from in_use, kept in
// *shown. The result is borrowed: it belongs to the caller's setting or to *shown, and the latter
// is freed by the next call for the same folder. *shown stays null for an explicit setting, which
// lets save_folder tell the two cases apart.
const char* folder_in_use(gchar** shown, const char* setting, char* (*in_use)()) {
  g_free(*shown);
  *shown = nullptr;
  if (setting && *setting) return setting;
  *shown = in_use();
  // Mode 0700 gives a newly created folder to its owner alone; a folder that exists keeps its
  // mode.
  g_mkdir_with_parents(*shown, 0700);
  return *shown;
}

// A folder left at the default stays unset, so it follows the default.
void save_folder(gchar** field, GtkWidget* chooser, const gchar* shown_default) {
  // The chosen name is a new string. It is dropped when it equals the default that was shown, so
  // null is stored; an explicitly set folder has no shown_default and is stored even if it is the
  // default's path.
  gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (chosen && shown_default && !strcmp(chosen, shown_default)) {
    g_free(chosen);
    chosen = nullptr;
  }
  conf_update_string(field, chosen);
}

// ---- Pages ----

void build_interface() {
  GRID_PAGE(page_interface, grid_interface);
  GtkWidget* grid = grid_interface;
  NAMED(l_init_freq, label_left("Initial frequency:"));
  attach(grid, l_init_freq, 0, 0);
  NAMED(s_init_freq, spin_new(conf.interface.initial_freq, 100, 200000, 100, 200));
  attach(grid, s_init_freq, 1, 0);
  attach(grid, label_left("kHz"), 2, 0);

  NAMED(l_event, label_left("External event:"));
  attach(grid, l_event, 0, 1);
  NAMED(c_event, combo_new({"no action", "grab focus", "screenshot"}, conf.interface.event_action));
  attach(grid, c_event, 1, 1, 2);

  // One table keeps the variable, name, caption and current value of a box together; the loop
  // below creates them in this order. Eight boxes from row 2 on fill rows 2 to 9, under the
  // frequency and event rows. save_interface has to be extended by hand for a new box.
  struct {
    GtkWidget** check;
    const char* name;
    const char* label;
    gboolean value;
  } checks[] = {
      {&x_utc, "x_utc", "Use UTC instead of local time", conf.interface.utc},
      {&x_autoconnect, "x_autoconnect", "Automatically connect on startup",
       conf.interface.auto_connect},
      {&x_fmstep, "x_fmstep", "10 kHz FM fine-tuning (instead of 5 kHz)",
       conf.interface.fm_10k_steps},
      {&x_amstep, "x_amstep", "10 kHz MW tuning (instead of 9 kHz)", conf.interface.mw_10k_steps},
      {&x_disconnect_confirm, "x_disconnect_confirm", "Show disconnect confirmation",
       conf.interface.disconnect_confirm},
      {&x_auto_reconnect, "x_auto_reconnect", "Connect again automatically",
       conf.interface.auto_reconnect},
      {&x_grab_focus, "x_grab_focus", "Grab focus on frequency change", conf.interface.grab_focus},
      {&x_screen_clipboard, "x_screen_clipboard", "Copy screenshot to clipboard",
       conf.interface.screen_clipboard},
  };
  int row = 2;
  for (auto& c : checks) {
    *c.check = named(check_new(c.label, c.value), c.name);
    attach(grid, *c.check, 0, row++, 3);
  }
  // One expanding child is enough to make the grid take the page's full width.
  gtk_widget_set_hexpand(x_utc, TRUE);
}

void build_appearance() {
  GRID_PAGE(page_appearance, grid_appearance);
  // The same table as on the Interface page, with a tooltip column that may be null. Nine boxes
  // take rows 0 to 8, and save_appearance reads them one by one, as some need more than a store.
  struct {
    GtkWidget** check;
    const char* name;
    const char* label;
    gboolean value;
    const char* tooltip;
  } checks[] = {
      {&x_hide_decorations, "x_hide_decorations",
       "Hide window decorations (restart required for restore)", conf.interface.hide_decorations,
       "When no window decorations are displayed, one still can:\n"
       "- Move window with Shift + mouse drag.\n- Close application with Alt + F4."},
      {&x_hide_interference, "x_hide_interference", "Hide interference detectors (CCI, ACI)",
       conf.interface.hide_interference, nullptr},
      {&x_hide_radiotext, "x_hide_radiotext", "Hide RadioText", conf.interface.hide_radiotext,
       nullptr},
      {&x_hide_status, "x_hide_status", "Hide statusbar (with clock)",
       conf.interface.hide_statusbar, nullptr},
      {&x_restore_pos, "x_restore_pos", "Restore window positions on screen",
       conf.interface.restore_position, nullptr},
      {&x_title_tuner_info, "x_title_tuner_info", "Display tuner info in application title",
       conf.interface.title_tuner_info,
       "Ctrl + 1: Freq/Signal/PI\nCtrl + 2: PS\nCtrl + 3: RT 1\nCtrl + 4: RT 2\nCtrl + 5: PTY\n"
       "Ctrl + 6: AF list"},
      {&x_accessibility, "x_accessibility", "Accessibility enhancements",
       conf.interface.accessibility,
       "Useful for screen readers. Indicators are removed instead of being grayed out."},
      {&x_horizontal_af, "x_horizontal_af", "AFs in a horizontal list (restart required)",
       conf.interface.horizontal_af, "Another feature useful for screen readers."},
      {&x_dark_theme, "x_dark_theme", "Dark theme mode (restart required)",
       conf.interface.dark_theme, nullptr},
  };
  int row = 0;
  for (auto& c : checks) {
    *c.check = named(check_new(c.label, c.value, c.tooltip), c.name);
    attach(grid_appearance, *c.check, 0, row++, 3);
  }
}

void build_signal() {
  GRID_PAGE(page_signal, grid_signal);
  GtkWidget* grid = grid_signal;
  NAMED(l_unit, label_left("Signal unit:"));
  attach(grid, l_unit, 0, 0);
  NAMED(c_unit, combo_new({"dBf", "dBm", "dBuV"}, conf.signal.unit));
  attach(grid, c_unit, 1, 0, 2);

  NAMED(l_display, label_left("Signal display:"));
  attach(grid, l_display, 0, 1);
  NAMED(c_display, combo_new({"text only", "graph", "bar"}, conf.signal.display));
  attach(grid, c_display, 1, 1, 2);

  NAMED(l_signal_mode, label_left("Frequency change:"));
  attach(grid, l_signal_mode, 0, 2);
  NAMED(c_signal_mode, combo_new({"no action", "reset graph"}, conf.signal.mode));
  attach(grid, c_signal_mode, 1, 2, 2);

  NAMED(l_colors, label_left("Graph colors:"));
  attach(grid, l_colors, 0, 3);
  NAMED(box_colors, COLOR_BOX(c_mono, conf.signal.color_mono, c_stereo, conf.signal.color_stereo,
                              c_rds, conf.signal.color_rds));
  attach(grid, box_colors, 1, 3, 2);

  NAMED(l_colors_dark, label_left("Graph colors (dark):"));
  attach(grid, l_colors_dark, 0, 4);
  NAMED(box_colors_dark,
        COLOR_BOX(c_mono_dark, conf.signal.color_mono_dark, c_stereo_dark,
                  conf.signal.color_stereo_dark, c_rds_dark, conf.signal.color_rds_dark));
  attach(grid, box_colors_dark, 1, 4, 2);

  NAMED(l_height, label_left("Graph height:"));
  attach(grid, l_height, 0, 5);
  NAMED(s_height, spin_new(conf.signal.height, 50, 300, 5, 10));
  attach(grid, s_height, 1, 5);
  attach(grid, label_left("px"), 2, 5);

  NAMED(l_signal_offset, label_left("Level offset:"));
  attach(grid, l_signal_offset, 0, 6);
  // The last argument gives one decimal: the arrows move by 1 dB, but -3.5 can be typed and is
  // kept.
  NAMED(s_signal_offset, spin_new(conf.signal.offset, -50, 50, 1, 2, 1));
  attach(grid, s_signal_offset, 1, 6);
  attach(grid, label_left("dB"), 2, 6);

  NAMED(x_scroll, check_new("Tune with mouse scroll over signal graph", conf.signal.scroll));
  attach(grid, x_scroll, 0, 7, 3);
  NAMED(x_avg, check_new("Average the signal level", conf.signal.avg));
  attach(grid, x_avg, 0, 8, 3);
  NAMED(x_grid, check_new("Draw grid", conf.signal.grid));
  attach(grid, x_grid, 0, 9, 3);
}

void build_rds() {
  GRID_PAGE(page_rds, grid_rds);
  GtkWidget* grid = grid_rds;
  NAMED(l_pty, label_left("PTY set:"));
  attach(grid, l_pty, 0, 0);
  NAMED(c_pty, combo_new({"RDS/EU", "RBDS/US"}, conf.rds.pty_set));
  attach(grid, c_pty, 1, 0);

  NAMED(x_rds_reset, check_new("Reset RDS after specified timeout", conf.rds.reset));
  attach(grid, x_rds_reset, 0, 1, 2);
  NAMED(l_rds_timeout, label_left("RDS timeout [s]:"));
  attach(grid, l_rds_timeout, 0, 2);
  NAMED(s_rds_timeout, spin_new(conf.rds.reset_timeout, 1, 10000, 10, 60));
  attach(grid, s_rds_timeout, 1, 2);

  // The PS widgets are created first and placed afterwards by attach_correction, below the three
  // rows used above.
  NAMED(l_ps_info_error, label_left("Group Type / Position:"));
  NAMED(c_ps_info_error, error_combo(conf.rds.ps_info_error));
  NAMED(l_ps_data_error, label_left("Data:"));
  NAMED(c_ps_data_error, error_combo(conf.rds.ps_data_error));
  NAMED(x_ps_prog,
        check_new(
            "PS progressive correction", conf.rds.ps_progressive,
            "Replace characters in the RDS PS only with lower or the same error level. Useful for "
            "static RDS PS. For a quick toggle, click a right mouse button on the displayed RDS "
            "PS."));
  NAMED(x_ps_prog_override,
        check_new("Override PS progressive correction to maximum", conf.rds.ps_prog_override,
                  "Overrides the error correction to maximum when in PS progressive mode."));
  attach_correction(grid, 3, "RDS PS error correction:",
                    {l_ps_info_error, c_ps_info_error, l_ps_data_error, c_ps_data_error, x_ps_prog,
                     x_ps_prog_override});

  NAMED(l_rt_info_error, label_left("Group Type / Position:"));
  NAMED(c_rt_info_error, error_combo(conf.rds.rt_info_error));
  NAMED(l_rt_data_error, label_left("Data:"));
  NAMED(c_rt_data_error, error_combo(conf.rds.rt_data_error));
  NAMED(x_rt_prog,
        check_new(
            "RT progressive correction", conf.rds.rt_progressive,
            "Replace characters in the RDS RT only with lower or the same error level. For a quick "
            "toggle, click a right mouse button on the displayed RDS RT."));
  NAMED(x_rt_prog_override,
        check_new("Override RT progressive correction to maximum", conf.rds.rt_prog_override,
                  "Overrides the error correction to maximum when in RT progressive mode."));
  attach_correction(grid, 9, "Radio Text error correction:",
                    {l_rt_info_error, c_rt_info_error, l_rt_data_error, c_rt_data_error, x_rt_prog,
                     x_rt_prog_override});
}

// Finds name i in a null-terminated list that may be shorter than CONF_ANTENNAS. The entries
// before it are checked first, so the end is never passed: with two names, i = 3 stops at the null
// in names[2] and yields an empty string. The result is borrowed from conf or is a literal.
const char* ant_name(int i) {
  const gchar* const* names = conf.antenna.ant_name;
  if (!names) return "";
  for (int k = 0; k < i; k++)
    if (!names[k]) return "";
  return names[i] ? names[i] : "";
}

void build_antenna() {
  GRID_PAGE(page_ant, grid_ant);
  GtkWidget* grid = grid_ant;
  NAMED(x_alignment, check_new("Show antenna input alignment", conf.antenna.show_alignment));
  attach(grid, x_alignment, 0, 0, 5);
  NAMED(x_swap_rotator, check_new("Swap antenna rotator buttons", conf.antenna.swap_rotator));
  attach(grid, x_swap_rotator, 0, 1, 5);
  attach(grid, separator(), 0, 2, 5);

  NAMED(l_ant_count, label_left("Antenna switch count:"));
  attach(grid, l_ant_count, 0, 3, 3);
  // Entry 0, hidden, stands for a count of 1, so the index is the count less one: 4 antennas
  // select entry 3. save_antenna adds the one back.
  NAMED(c_ant_count, combo_new({"hidden", "2", "3", "4"}, conf.antenna.count - 1));
  attach(grid, c_ant_count, 3, 3, 2);
  NAMED(x_ant_clear_rds, check_new("Reset RDS data after switching", conf.antenna.clear_rds));
  attach(grid, x_ant_clear_rds, 0, 4, 5);
  NAMED(x_ant_switching, check_new("Automatic antenna switching", conf.antenna.auto_switch));
  attach(grid, x_ant_switching, 0, 5, 5);

  // Range rows start at 6 and the separator is fixed at row 10, so the layout has room for four
  // antennas; more would need the rows below moved.
  for (int i = 0; i < CONF_ANTENNAS; i++) {
    char text[16];
    g_snprintf(text, sizeof(text), "Range %c:", 'A' + i);
    attach(grid, label_left(text), 0, 6 + i);
    s_ant_start[i] =
        indexed(spin_new(conf.antenna.ant_start[i], 0, 200000, 100, 200), "s_ant_start", i);
    attach(grid, s_ant_start[i], 1, 6 + i);
    attach(grid, gtk_label_new(" - "), 2, 6 + i);
    s_ant_stop[i] =
        indexed(spin_new(conf.antenna.ant_stop[i], 0, 200000, 100, 200), "s_ant_stop", i);
    attach(grid, s_ant_stop[i], 3, 6 + i);
    attach(grid, label_left("kHz"), 4, 6 + i);
  }

  attach(grid, separator(), 0, 10, 5);
  attach(grid, label_left("Antenna name:"), 1, 11);
  attach(grid, label_left("Frequency offset:"), 3, 11);
  for (int i = 0; i < CONF_ANTENNAS; i++) {
    char text[16];
    g_snprintf(text, sizeof(text), "Ant %c:", 'A' + i);
    attach(grid, label_left(text), 0, 12 + i);
    e_ant_name[i] = indexed(gtk_entry_new(), "e_ant_name", i);
    gtk_entry_set_max_length(GTK_ENTRY(e_ant_name[i]), 10);
    gtk_entry_set_width_chars(GTK_ENTRY(e_ant_name[i]), 10);
    gtk_entry_set_text(GTK_ENTRY(e_ant_name[i]), ant_name(i));
    attach(grid, e_ant_name[i], 1, 12 + i);
    // The offset may be negative, unlike the range limits above.
    s_ant_offset[i] = indexed(spin_new(conf.antenna.ant_offset[i], -100000, 1000000, 100, 200),
                              "s_ant_offset", i);
    attach(grid, s_ant_offset[i], 3, 12 + i);
    attach(grid, label_left("kHz"), 4, 12 + i);
  }
}

// Executables (a wrapper script that runs RDS Spy under Wine, say); folders
// stay visible for walking.
gboolean is_program(const GtkFileFilterInfo* info, gpointer) {
  // Directories often carry execute permission as well, hence the second test. The filename can be
  // null for an entry that is not a local file, and such an entry is refused.
  return info->filename && g_file_test(info->filename, G_FILE_TEST_IS_EXECUTABLE) &&
         !g_file_test(info->filename, G_FILE_TEST_IS_DIR);
}

GtkWidget* rdsspy_chooser() {
  GtkWidget* chooser =
      gtk_file_chooser_button_new("RDS Spy Executable File", GTK_FILE_CHOOSER_ACTION_OPEN);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  GtkFileFilter* exe = gtk_file_filter_new();
  gtk_file_filter_set_name(exe, "RDS Spy Executable File (rdsspy.exe)");
  gtk_file_filter_add_pattern(exe, "rdsspy.exe");
  gtk_file_chooser_add_filter(fc, exe);
  GtkFileFilter* programs = gtk_file_filter_new();
  gtk_file_filter_set_name(programs, "Programs and scripts");
  // GTK_FILE_FILTER_FILENAME tells GTK that is_program reads the filename field, so it gets filled
  // in.
  gtk_file_filter_add_custom(programs, GTK_FILE_FILTER_FILENAME, is_program, nullptr, nullptr);
  gtk_file_chooser_add_filter(fc, programs);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(fc, all);

  const char* exec = conf.logs.rdsspy_exec;
  if (exec && *exec) {
    gtk_file_chooser_set_filename(fc, exec);
    // A stored wrapper is listed when the chooser opens.
    char* base = g_path_get_basename(exec);
    // The comparison ignores case: RDSSPY.EXE leaves the filter alone, while a script named spy.sh
    // switches to the programs filter, without which the first filter would not list it.
    if (g_ascii_strcasecmp(base, "rdsspy.exe") != 0) gtk_file_chooser_set_filter(fc, programs);
    g_free(base);
  }
  return chooser;
}

// The servers' listening address, in two rows put in below the SRCP port.
void build_listen_rows(GtkWidget* grid) {
  // Inserted last, the two rows push everything from row 9 down by two: the separator moves from 9
  // to 11 and the log directory from 12 to 14. The calls in build_logs therefore still use the
  // numbers from before the shift.
  gtk_grid_insert_row(GTK_GRID(grid), 9);
  gtk_grid_insert_row(GTK_GRID(grid), 9);
  NAMED(l_listen_address, label_left("Listening address:"));
  attach(grid, l_listen_address, 0, 9);
  NAMED(e_listen_address, gtk_entry_new());
  gtk_entry_set_placeholder_text(GTK_ENTRY(e_listen_address), "this machine only");
  // An unset address is null, which the entry cannot take, so it is shown as empty text; the
  // placeholder then explains it.
  gtk_entry_set_text(GTK_ENTRY(e_listen_address),
                     conf.links.listen_address ? conf.links.listen_address : "");
  gtk_widget_set_tooltip_text(e_listen_address,
                              "Empty: this machine only; *: every address; or one IPv4 address "
                              "of this machine");
  // Ties the label to the entry, which GTK also uses to tell assistive technologies what the entry
  // is called.
  gtk_label_set_mnemonic_widget(GTK_LABEL(l_listen_address), e_listen_address);
  attach(grid, e_listen_address, 1, 9);
  NAMED(l_listen_warning,
        label_left("Other machines that reach this address can tune the receiver."));
  attach(grid, l_listen_warning, 0, 10, 2);
}

void build_logs() {
  GRID_PAGE(page_logs, grid_logs);
  GtkWidget* grid = grid_logs;
  // The label keeps its own copy of the markup, so the string is freed right after use and the
  // variable serves again for the next link.
  char* markup = g_markup_printf_escaped(
      "See <a href=\"%s\">FMLIST</a>, the worldwide FM radio\n station list. Report to it what "
      "stations\n you receive at home and from far away.",
      FMLIST_URL);
  NAMED(l_fmlist, link_label(markup));
  g_free(markup);
  gtk_label_set_justify(GTK_LABEL(l_fmlist), GTK_JUSTIFY_CENTER);
  gtk_widget_set_halign(l_fmlist, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(l_fmlist, TRUE);
  attach(grid, l_fmlist, 0, 0, 2);
  attach(grid, separator(), 0, 1, 2);

  markup = g_markup_printf_escaped("<a href=\"%s\">RDS Spy</a> ASCII G Port:", RDSSPY_URL);
  NAMED(l_rdsspy_port, link_label(markup));
  g_free(markup);
  gtk_widget_set_halign(l_rdsspy_port, GTK_ALIGN_START);
  attach(grid, l_rdsspy_port, 0, 2);
  NAMED(s_rdsspy_port, spin_new(conf.logs.rdsspy_port, 1024, 65535, 1, 10));
  attach(grid, s_rdsspy_port, 1, 2);
  NAMED(x_rdsspy_auto, check_new("Enable RDS Spy server on startup", conf.logs.rdsspy_auto));
  attach(grid, x_rdsspy_auto, 0, 3, 2);
  NAMED(x_rdsspy_run, check_new("Automatic RDS Spy start (rdsspy.exe):", conf.logs.rdsspy_run));
  attach(grid, x_rdsspy_run, 0, 4, 2);
  NAMED(c_rdsspy_command, rdsspy_chooser());
  attach(grid, c_rdsspy_command, 0, 5, 2);
  attach(grid, separator(), 0, 6, 2);

  NAMED(x_stationlist, check_new("Enable SRCP (StationList)", conf.logs.srcp));
  attach(grid, x_stationlist, 0, 7, 2);
  NAMED(l_stationlist_port, label_left("SRCP Radio UDP Port:"));
  attach(grid, l_stationlist_port, 0, 8);
  NAMED(s_stationlist_port, spin_new(conf.logs.srcp_port, 1025, 65535, 1, 10));
  attach(grid, s_stationlist_port, 1, 8);
  attach(grid, separator(), 0, 9, 2);

  NAMED(x_rds_logging, check_new("Enable simple RDS logging", conf.logs.rds_logging));
  attach(grid, x_rds_logging, 0, 10, 2);
  NAMED(x_replace, check_new("Replace spaces with underscores", conf.logs.replace_spaces));
  attach(grid, x_replace, 0, 11, 2);
  NAMED(l_log_dir, label_left("Log directory:"));
  attach(grid, l_log_dir, 0, 12);
  // Shows the folder in use even when the setting is empty; the default is remembered in
  // shown_log_dir, so that Save can tell an untouched default from a choice.
  NAMED(c_log_dir, folder_chooser(&c_log_dir_dialog, "c_log_dir_dialog", "Log directory",
                                  folder_in_use(&shown_log_dir, conf.logs.log_dir, log_directory)));
  attach(grid, c_log_dir, 1, 12);
  NAMED(l_screen_dir, label_left("Screenshot directory:"));
  attach(grid, l_screen_dir, 0, 13);
  NAMED(c_screen_dir,
        folder_chooser(&c_screen_dir_dialog, "c_screen_dir_dialog", "Screenshot directory",
                       folder_in_use(&shown_screen_dir, conf.logs.screen_dir, ui_screenshot_dir)));
  attach(grid, c_screen_dir, 1, 13);
  build_listen_rows(grid);
}

// The label doubles as storage for the key: save_keyboard turns the name back into a keyval. A
// keyval without a GDK name gives an empty label, which does not convert back, so that binding
// stays as it was.
void set_key_label(GtkWidget* button, guint keyval) {
  const char* name = gdk_keyval_name(keyval);
  gtk_button_set_label(GTK_BUTTON(button), name ? name : "");
}

void build_keyboard() {
  // The scrolled window is itself the page. With 21 keys the list is long, so it scrolls
  // vertically; horizontal scrolling is off, which makes the page as wide as the grid needs.
  NAMED(page_key, gtk_scrolled_window_new(nullptr, nullptr));
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page_key), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  NAMED(grid_key, gtk_grid_new());
  gtk_container_set_border_width(GTK_CONTAINER(grid_key), 4);
  gtk_container_add(GTK_CONTAINER(page_key), grid_key);
  int row = 0;
  for (const key_row_t& k : key_rows) {
    *k.l = named(label_left(k.label), k.l_name);
    gtk_widget_set_hexpand(*k.l, TRUE);
    attach(grid_key, *k.l, 0, row);
    *k.b = named(gtk_button_new(), k.b_name);
    set_key_label(*k.b, *k.value);
    gtk_widget_set_hexpand(*k.b, TRUE);
    // The handler is shared: it gets the clicked button, whose label it shows and changes.
    g_signal_connect(*k.b, "clicked", G_CALLBACK(settings_key), nullptr);
    attach(grid_key, *k.b, 1, row);
    row++;
  }
}

void build_presets() {
  NAMED(page_presets, gtk_box_new(GTK_ORIENTATION_VERTICAL, 2));
  gtk_container_set_border_width(GTK_CONTAINER(page_presets), 4);
  NAMED(presets_wrapper, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_box_pack_start(GTK_BOX(page_presets), presets_wrapper, TRUE, TRUE, 0);
  NAMED(grid_presets, gtk_grid_new());
  gtk_container_set_border_width(GTK_CONTAINER(grid_presets), 3);
  gtk_grid_set_row_spacing(GTK_GRID(grid_presets), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid_presets), 4);
  gtk_widget_set_halign(grid_presets, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(grid_presets, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(presets_wrapper), grid_presets, TRUE, FALSE, 0);
  for (int i = 0; i < CONF_PRESETS; i++) {
    char text[8];
    g_snprintf(text, sizeof(text), "F%d:", i + 1);
    // Two columns of six label and spin pairs: i = 7, which is F8, goes to column 2 and row 7 % 6
    // = 1, with its spin in column 3.
    const int column = i < 6 ? 0 : 2;
    const int row = i % 6;
    attach(grid_presets, label_left(text), column, row);
    s_presets[i] = indexed(spin_new(conf.presets[i], 100, 200000, 100, 200), "s_presets", i);
    attach(grid_presets, s_presets[i], column + 1, row);
  }
  NAMED(l_presets_unit, gtk_label_new("All frequencies are in kHz."));
  gtk_box_pack_start(GTK_BOX(page_presets), l_presets_unit, FALSE, FALSE, 0);
  NAMED(l_presets_info, gtk_label_new(nullptr));
  gtk_label_set_markup(GTK_LABEL(l_presets_info),
                       "Tune to a frequency - press <b>F1</b>...<b>F12</b>.\n"
                       "Store a frequency - <b>Shift+F1</b>...<b>F12</b>.");
  gtk_label_set_justify(GTK_LABEL(l_presets_info), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(page_presets), l_presets_info, FALSE, FALSE, 0);
}

void build_about() {
  NAMED(page_about, gtk_box_new(GTK_ORIENTATION_VERTICAL, 2));
  GtkWidget* box = page_about;

  GtkWidget* icon = gtk_image_new_from_icon_name("tuvex", GTK_ICON_SIZE_DIALOG);
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 128);
  gtk_box_pack_start(GTK_BOX(box), icon, TRUE, FALSE, 10);

  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title),
                       "<span size=\"xx-large\"><b>TUVEX</b></span>\n"
                       "<span size=\"x-large\"><b>1.2 beta3</b></span>");
  gtk_label_set_justify(GTK_LABEL(title), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(box), title, TRUE, FALSE, 0);

  GtkWidget* text = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(text),
                       "<span size=\"large\">User interface for an FM/AM tuner:\n"
                       "listen, log the stations you receive\nand measure your antennas.</span>");
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, FALSE, 5);

  // A string returned by value lives until the whole call ends, long enough for the formatted copy
  // to be made.
  char* markup = g_markup_printf_escaped(
      R"(<span size="large"><a href="%s">Project web page</a></span>)", project_doc_uri().c_str());
  GtkWidget* link = named(link_label(markup), "l_home");
  g_free(markup);
  gtk_box_pack_start(GTK_BOX(box), link, TRUE, FALSE, 10);
}

void add_page(GtkWidget* page, const char* title) {
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(title));
}

// ---- Save ----

void save_interface() {
  conf.interface.initial_freq = spin_int(s_init_freq);
  conf.interface.event_action = combo_index(c_event);
  conf.interface.utc = checked(x_utc);
  conf.interface.auto_connect = checked(x_autoconnect);
  conf.interface.fm_10k_steps = checked(x_fmstep);
  conf.interface.mw_10k_steps = checked(x_amstep);
  conf.interface.disconnect_confirm = checked(x_disconnect_confirm);
  conf.interface.auto_reconnect = checked(x_auto_reconnect);
  conf.interface.grab_focus = checked(x_grab_focus);
  conf.interface.screen_clipboard = checked(x_screen_clipboard);
}

void save_appearance() {
  // Decorations come back only at the next start, as the label says.
  conf.interface.hide_decorations = checked(x_hide_decorations);
  if (conf.interface.hide_decorations) ui_decorations(FALSE);

  // The ui_show calls take no argument, so each new value has to be in conf before the call that
  // follows it.
  conf.interface.hide_interference = checked(x_hide_interference);
  ui_show_interference();
  conf.interface.hide_statusbar = checked(x_hide_status);
  ui_show_statusbar();
  conf.interface.hide_radiotext = checked(x_hide_radiotext);
  ui_show_radiotext();

  conf.interface.restore_position = checked(x_restore_pos);
  conf.interface.title_tuner_info = checked(x_title_tuner_info);
  conf.interface.accessibility = checked(x_accessibility);
  conf.interface.horizontal_af = checked(x_horizontal_af);
  conf.interface.dark_theme = checked(x_dark_theme);
}

void save_signal() {
  conf.signal.unit = combo_index(c_unit);
  conf.signal.display = combo_index(c_display);
  // Like signal_resize below, this takes no argument, so the field it concerns is stored first.
  signal_display();
  conf.signal.mode = combo_index(c_signal_mode);
  read_color(c_mono, &conf.signal.color_mono);
  read_color(c_stereo, &conf.signal.color_stereo);
  read_color(c_rds, &conf.signal.color_rds);
  read_color(c_mono_dark, &conf.signal.color_mono_dark);
  read_color(c_stereo_dark, &conf.signal.color_stereo_dark);
  read_color(c_rds_dark, &conf.signal.color_rds_dark);
  conf.signal.height = spin_int(s_height);
  signal_resize();
  conf.signal.offset = spin_double(s_signal_offset);
  conf.signal.scroll = checked(x_scroll);
  conf.signal.avg = checked(x_avg);
  conf.signal.grid = checked(x_grid);
  // Colours, unit and grid show at once, not at the next sample.
  if (ui.graph) gtk_widget_queue_draw(ui.graph);
}

void save_rds() {
  conf.rds.pty_set = combo_index(c_pty);
  conf.rds.reset = checked(x_rds_reset);
  conf.rds.reset_timeout = spin_int(s_rds_timeout);
  conf.rds.ps_info_error = combo_index(c_ps_info_error);
  conf.rds.ps_data_error = combo_index(c_ps_data_error);
  conf.rds.ps_progressive = checked(x_ps_prog);
  conf.rds.ps_prog_override = checked(x_ps_prog_override);
  conf.rds.rt_info_error = combo_index(c_rt_info_error);
  conf.rds.rt_data_error = combo_index(c_rt_data_error);
  conf.rds.rt_progressive = checked(x_rt_prog);
  conf.rds.rt_prog_override = checked(x_rt_prog_override);
  // Called once, after the whole group is stored, so that the tuner is not configured from a mix
  // of old and new values.
  tuner_rds_configure();
}

// Makes sure the name list has an entry for every antenna.
void ensure_ant_names() {
  // A missing list counts as length 0, and a list that is long enough is left alone.
  const guint length = conf.antenna.ant_name ? g_strv_length(conf.antenna.ant_name) : 0;
  if (length >= CONF_ANTENNAS) return;
  // One extra slot, zeroed by g_new0, ends the list as g_strv_length and g_strfreev require.
  gchar** names = g_new0(gchar*, CONF_ANTENNAS + 1);
  for (int i = 0; i < CONF_ANTENNAS; i++)
    names[i] = g_strdup(i < static_cast<int>(length) ? conf.antenna.ant_name[i] : "");
  // Freed after the copy, since the loop still reads the old names. From a list of two, names 0
  // and 1 are copied and the rest become empty strings, not null, which would end the list early.
  g_strfreev(conf.antenna.ant_name);
  conf.antenna.ant_name = names;
}

void save_antenna() {
  conf.antenna.show_alignment = checked(x_alignment);
  ui_show_alignment();
  conf.antenna.swap_rotator = checked(x_swap_rotator);
  ui_rotator_button_swap();

  conf.antenna.count = combo_index(c_ant_count) + 1;
  conf.antenna.clear_rds = checked(x_ant_clear_rds);
  conf.antenna.auto_switch = checked(x_ant_switching);
  // The loop below frees and replaces ant_name[i] for every antenna, so the entries must exist
  // first.
  ensure_ant_names();
  for (int i = 0; i < CONF_ANTENNAS; i++) {
    conf.antenna.ant_start[i] = spin_int(s_ant_start[i]);
    conf.antenna.ant_stop[i] = spin_int(s_ant_stop[i]);
    conf.antenna.ant_offset[i] = spin_int(s_ant_offset[i]);
    g_free(conf.antenna.ant_name[i]);
    // gtk_entry_get_text returns the entry's own buffer, which goes away with the dialog, so conf
    // gets a copy. An empty name is stored as an empty string and keeps the list unbroken.
    conf.antenna.ant_name[i] = g_strdup(gtk_entry_get_text(GTK_ENTRY(e_ant_name[i])));
    tuner_set_offset(i, conf.antenna.ant_offset[i]);
  }
  // Runs after the loop, when count, ranges and names are complete.
  ui_antenna_update();
}

void save_logs() {
  // The server listens on the old port and address: new ones need a new start.
  const int rdsspy_port = spin_int(s_rdsspy_port);
  // g_strstrip trims in place and returns the same pointer, so the copy is not lost; " * " becomes
  // "*".
  char* address = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(e_listen_address))));
  // An unset address counts as an empty one, so saving an entry left empty does not look like a
  // move.
  const bool moved = g_strcmp0(address, conf.links.listen_address ? conf.links.listen_address : "");
  // The comparison needs the old port and address, so it comes before both are overwritten. A
  // server whose port and address are unchanged is left running.
  if (rdsspy_is_up() && (rdsspy_port != conf.logs.rdsspy_port || moved)) rdsspy_stop();
  conf.logs.rdsspy_port = rdsspy_port;
  conf_update_string(&conf.links.listen_address, address);
  conf.logs.rdsspy_auto = checked(x_rdsspy_auto);
  conf.logs.rdsspy_run = checked(x_rdsspy_run);
  conf_update_string(&conf.logs.rdsspy_exec,
                     gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(c_rdsspy_command)));

  conf.logs.srcp = checked(x_stationlist);
  conf.logs.srcp_port = spin_int(s_stationlist_port);
  // Stopped in either case: when SRCP is switched off, and when it stays on, so that it starts
  // again with the port just stored.
  stationlist_stop();
  if (conf.logs.srcp) stationlist_init();

  // Tests the old flag, before it is replaced: if logging was on, log_cleanup runs while the old
  // log settings are still in conf.
  if (conf.logs.rds_logging) log_cleanup();
  conf.logs.rds_logging = checked(x_rds_logging);
  conf.logs.replace_spaces = checked(x_replace);
  save_folder(&conf.logs.log_dir, c_log_dir, shown_log_dir);
  save_folder(&conf.logs.screen_dir, c_screen_dir, shown_screen_dir);
}

void save_keyboard() {
  for (const key_row_t& k : key_rows) {
    // Reverses set_key_label: the label A gives the keyval of A, and a label GDK cannot resolve,
    // such as an empty one, gives GDK_KEY_VoidSymbol.
    const guint value = gdk_keyval_from_name(gtk_button_get_label(GTK_BUTTON(*k.b)));
    // A key without a name keeps its binding.
    if (value != GDK_KEY_VoidSymbol) *k.value = static_cast<gint>(value);
  }
}

void save_presets() {
  for (int i = 0; i < CONF_PRESETS; i++) conf.presets[i] = spin_int(s_presets[i]);
}

// Needs the dialog's widgets alive, and leaves writing the file to the caller. Stores and side
// effects are mixed, page by page, so an apply call inside one page runs while the later pages'
// settings are still the old ones. The scheduler stops on Save even if its list did not change.
void save() {
  save_interface();
  save_appearance();
  save_signal();
  save_rds();
  save_antenna();
  save_logs();
  save_keyboard();
  save_presets();
  settings_scheduler_save();
}

void dialog_destroyed(GtkWidget*, gpointer) {
  // Also runs when the parent window takes the dialog down with it. Clearing dialog tells
  // settings_dialog, still waiting for its answer, that the widgets are gone, and lets the next
  // call build a new one.
  dialog = nullptr;
  notebook = nullptr;
  settings_scheduler_destroyed();
}

}  // namespace

void settings_dialog(int page) {
  // A second request turns the open dialog to the asked page instead of building another, which
  // would overwrite the widget pointers of the first.
  if (dialog) {  // already open
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
    gtk_window_present(GTK_WINDOW(dialog));
    return;
  }
  dialog = gtk_dialog_new_with_buttons(
      "Settings", GTK_WINDOW(ui.window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Save",
      GTK_RESPONSE_ACCEPT, "_Cancel", GTK_RESPONSE_REJECT, nullptr);
  g_signal_connect(dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(dialog_destroyed), nullptr);
  gtk_window_set_icon_name(GTK_WINDOW(dialog), "tuvex-settings");
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), 5);

  NAMED(notebook, gtk_notebook_new());
  accessible_notebook_guard(notebook);
  gtk_notebook_set_tab_pos(GTK_NOTEBOOK(notebook), GTK_POS_LEFT);
  gtk_notebook_popup_enable(GTK_NOTEBOOK(notebook));
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), notebook, TRUE, TRUE,
                     0);

  // The order of the add_page calls fixes the page numbers callers pass: Interface is 0, Scheduler
  // 8 and About 9. A page put in between shifts those after it, so callers' numbers have to change
  // too.
  build_interface();
  add_page(page_interface, "Interface");
  build_appearance();
  add_page(page_appearance, "Appearance");
  build_signal();
  add_page(page_signal, "Signal");
  build_rds();
  add_page(page_rds, "RDS");
  build_antenna();
  add_page(page_ant, "Antenna");
  build_logs();
  add_page(page_logs, "Logs");
  build_keyboard();
  add_page(page_key, "Keyboard");
  build_presets();
  add_page(page_presets, "Presets");
  add_page(settings_scheduler_page(), "Scheduler");
  build_about();
  add_page(page_about, "About...");

  gtk_widget_show_all(dialog);
  // Has to follow gtk_widget_show_all: GtkNotebook refuses to switch to a page whose child is not
  // visible.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
  name_for_screen_readers();

  GtkWidget* self = dialog;
  // dialog is read after the wait, in this order: if the dialog was destroyed meanwhile it is
  // null, and self must not be used. With Save, the widgets are read before they are destroyed,
  // and conf_write runs once the dialog is gone.
  if (win32_dialog_workaround(GTK_DIALOG(self)) == GTK_RESPONSE_ACCEPT && dialog) {
    save();
    gtk_widget_destroy(self);
    conf_write();
  } else if (dialog) {
    // Cancel, or closing the window: the edits go with the widgets and conf keeps its values.
    gtk_widget_destroy(self);
  }
}

// ---- Key capture ----

void settings_key(GtkWidget* button, gpointer) {
  // Opens a second modal dialog that waits for one key press. settings_key_press does the work by
  // rewriting the button's label, so the response is not looked at: after Cancel the label is
  // simply unchanged.
  GtkWidget* key_dialog = gtk_dialog_new_with_buttons(
      "Key", GTK_WINDOW(ui.window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
      GTK_RESPONSE_CANCEL, nullptr);
  g_signal_connect(key_dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  gtk_window_set_resizable(GTK_WINDOW(key_dialog), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(key_dialog), 7);

  GtkWidget* label = gtk_label_new(nullptr);
  char* markup = g_markup_printf_escaped("Current key: <b>%s</b>\n\nPress any key to change...\n",
                                         gtk_button_get_label(GTK_BUTTON(button)));
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(key_dialog))), label, TRUE,
                     TRUE, 0);
  g_signal_connect(key_dialog, "key-press-event", G_CALLBACK(settings_key_press), button);

  gtk_widget_show_all(key_dialog);
  win32_dialog_workaround(GTK_DIALOG(key_dialog));
  gtk_widget_destroy(key_dialog);
}

gboolean settings_key_press(GtkWidget* key_dialog, GdkEventKey* event, gpointer button) {
  // Shift alone is no binding: it is how shifted keys are typed.
  if (event->keyval == KEY_SHIFT_L || event->keyval == KEY_SHIFT_R) return TRUE;
  // Letters are stored in upper case, so a and A give the same binding, shown as A; keys without
  // case pass unchanged.
  set_key_label(GTK_WIDGET(button), gdk_keyval_to_upper(event->keyval));
  // Ends the wait in settings_key, which then destroys the dialog.
  gtk_dialog_response(GTK_DIALOG(key_dialog), GTK_RESPONSE_OK);
  // TRUE stops further handling, so Escape, Tab and Return are taken as bindings here instead of
  // closing the dialog or moving its focus.
  return TRUE;
}
