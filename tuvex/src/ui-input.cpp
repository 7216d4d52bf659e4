/*
 * Turns key presses, clicks and wheel turns into tuner commands, control changes and clipboard
 * copies. A key press is offered first to the configured bindings, then to the details and log
 * windows, the Ctrl title shortcuts and the focused control, and what is left edits the frequency
 * entry. Handlers return TRUE to consume an event and FALSE to let GTK go on with it, which is how
 * accepted characters reach the entry. Press and release share rotation_shift_pressed, which
 * decides whether letting go of a rotation key stops the rotator.
 */
#include "ui-input.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "conf.h"
#include "dxlog-window.h"
#include "librds/librds.h"
#include "log.h"
#include "rds-details.h"
#include "rds-utils.h"
#include "scan.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui-tuner-set.h"
#include "ui-tuner-update.h"
#include "ui.h"

bool rotation_shift_pressed = false;

namespace {

// Bounds the number too: nine digits plus the "000" added by entry_khz make at most twelve, well
// within a gint64.
constexpr size_t ENTRY_CONSIDERED = 9;  // characters of the entry looked at
constexpr size_t COPY_MAX_CHARS = 29;   // of a frequency click's copy

bool shift(const GdkEventKey* event) { return event->state & GDK_SHIFT_MASK; }

// GDK reports a double click as two ordinary presses followed by GDK_2BUTTON_PRESS. Without this
// test the third event would toggle a mode once more.
bool single_press(const GdkEventButton* event) { return event->type == GDK_BUTTON_PRESS; }

void copy_text(const char* text) {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(ui.window), GDK_SELECTION_CLIPBOARD);
  // GTK stores its own copy of the text, so callers may free theirs right after this call.
  gtk_clipboard_set_text(clipboard, text, -1);
}

// Plain text of an RDS text, spaces replaced when the setting asks for it.
char* plain_text(const librds_string_t* text) {
  // The caller owns the result and releases it with g_free, whichever branch produced it.
  char* plain = rds_utils_text(text);
  if (!conf.logs.replace_spaces) return plain;
  char* replaced = replace_spaces(plain);
  g_free(plain);
  return replaced;
}

bool ps_available() { return tuner.rds && librds_string_get_available(librds_get_ps(tuner.rds)); }

// The pointer belongs to the label and holds its text without markup. Copy it before the label
// changes.
const char* label_text(GtkWidget* label) {
  const char* text = gtk_label_get_text(GTK_LABEL(label));
  return text ? text : "";
}

// ---- Keys with a binding ----

void fine_tune(bool up) {
  // The step changes at 1900 kHz, and the two limits differ by one so that the way down mirrors
  // the way up: 1899 goes up to 1900 and 1900 down to 1899, while 1900 goes up by the FM step, to
  // 1905 or 1910.
  const int freq = tuner_get_freq();
  const int fm_step = conf.interface.fm_10k_steps ? 10 : 5;
  if (up)
    tuner_set_frequency_by(freq > 1899 ? fm_step : 1);
  else
    tuner_set_frequency_by(freq > 1900 ? -fm_step : -1);
}

void rotate(GtkWidget* button, const GdkEventKey* event) {
  // Must come before the button is activated, because gtk_toggle_button_set_active emits "toggled"
  // before it returns. A press without Shift clears the flag again.
  rotation_shift_pressed = shift(event);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
}

int combo_rows(GtkWidget* combo) {
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

void switch_antenna() {
  const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_ant));
  // The smaller of the configured count and the rows present limits the cycle. With 4 configured
  // and 3 rows, row 2 wraps to row 0; with nothing selected (-1) the first row is next.
  const int count = std::min(conf.antenna.count, combo_rows(ui.c_ant));
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), active + 1 < count ? active + 1 : 0);
}

void preset(const GdkEventKey* event) {
  // The caller has checked for F1 to F12, whose key values are consecutive, so n is 1 to 12 and
  // the index stays within twelve slots: F3 gives n = 3 and slot 2.
  const int n = static_cast<int>(event->keyval - GDK_KEY_F1) + 1;
  if (shift(event)) {
    conf.presets[n - 1] = tuner_get_freq();
    ui_status(1500, "Preset <b>F%d</b> has been stored.", n);
  } else {
    tuner_set_frequency(conf.presets[n - 1]);
  }
}

// Rows run from the widest filter down to the narrowest, then the auto row
// (FM) or the greyed default row (AM), which the key never selects.
void bandwidth_narrower() {
  const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_bw));
  // With 6 rows the last one reachable is 5 in FM, the auto row, but 4 in AM, just before the
  // greyed row.
  const int last = combo_rows(ui.c_bw) - (tuner.mode == TUNER_MODE_FM ? 1 : 2);
  if (active < last) gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), active + 1);
}

void bandwidth_wider() {
  const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_bw));
  // Row 0 is the widest filter. Stepping below it would pass -1, which clears the selection.
  if (active > 0) gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), active - 1);
}

void bandwidth_auto() {
  // Does nothing in AM, where the last row is the greyed default.
  if (tuner.mode == TUNER_MODE_FM)
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), combo_rows(ui.c_bw) - 1);
}

// The bound keys in their order of precedence; true when one matched.
bool bound_key(guint key, const GdkEventKey* event) {
  const auto& k = conf.keyboard;
  // The key arrives in upper case, so a binding must hold the upper-case key value to match.
  // Letters then match with or without Shift, which leaves Shift free as a modifier for rotation,
  // scan and presets.
  auto is = [key](gint binding) { return key == static_cast<guint>(binding); };
  if (is(k.tune_down))
    tuner_modify_frequency(TUNER_FREQ_DOWN);
  else if (is(k.tune_up))
    tuner_modify_frequency(TUNER_FREQ_UP);
  else if (is(k.tune_fine_up))
    fine_tune(true);
  else if (is(k.tune_fine_down))
    fine_tune(false);
  else if (is(k.tune_jump_down))
    tuner_set_frequency_by(-1000);
  else if (is(k.tune_jump_up))
    tuner_set_frequency_by(1000);
  else if (is(k.tune_back))
    gtk_button_clicked(GTK_BUTTON(ui.b_tune_back));
  else if (is(k.tune_reset))
    gtk_button_clicked(GTK_BUTTON(ui.b_tune_reset));
  else if (is(k.screenshot))
    ui_screenshot();
  else if (is(k.rotate_cw))
    rotate(ui.b_cw, event);
  else if (is(k.rotate_ccw))
    rotate(ui.b_ccw, event);
  else if (is(k.switch_antenna))
    switch_antenna();
  else if (is(k.rds_ps_mode))
    ui_toggle_ps_mode();
  else if (is(k.scan_toggle))
    scan_try_toggle(shift(event));
  else if (is(k.scan_prev))
    scan_try_prev();
  else if (is(k.scan_next))
    scan_try_next();
  else if (event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F12)
    preset(event);
  else if (is(k.bw_down))
    bandwidth_narrower();
  else if (is(k.bw_up))
    bandwidth_wider();
  else if (is(k.bw_auto))
    bandwidth_auto();
  else if (is(k.stereo_toggle))
    tuner_set_forced_mono(!tuner.forced_mono);
  else if (is(k.mode_toggle))
    tuner_set_mode(tuner.mode == TUNER_MODE_FM ? TUNER_MODE_AM : TUNER_MODE_FM);
  else
    return false;
  // A matched key counts as handled even if its action changed nothing, such as the auto bandwidth
  // key in AM, so it never falls through to the entry.
  return true;
}

// ---- The frequency entry ----

// The digit of a main-row or keypad digit key, or -1.
int digit_of(guint keyval) {
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>(keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
    return static_cast<int>(keyval - GDK_KEY_KP_0);
  return -1;
}

// The typed MHz as kHz: whole MHz get "000", a fraction exactly three digits.
gint64 entry_khz(const char* text) {
  std::string khz;
  // "98.5" becomes "98" + "500" = 98500, "1.2345" is cut to 1234, and ".5" gives "0500", read as
  // 500. Building the digits as text avoids floating-point rounding.
  if (const char* dot = strchr(text, '.')) {
    khz.assign(text, dot - text);
    if (khz.empty()) khz = "0";
    std::string fraction(dot + 1, strnlen(dot + 1, 3));
    fraction.resize(3, '0');
    khz += fraction;
  } else {
    khz = std::string(text) + "000";
  }
  return g_ascii_strtoll(khz.c_str(), nullptr, 10);
}

void entry_tune(const char* text) {
  const gint64 khz = entry_khz(text);
  // An empty entry gives "000", so 0, and is dropped here. The upper limit keeps the cast to int
  // from overflowing.
  if (khz > 99 && khz <= INT_MAX) tuner_set_frequency(static_cast<int>(khz));
}

gboolean entry_key(const GdkEventKey* event) {
  GtkEntry* entry = GTK_ENTRY(ui.e_freq);
  // Focus and cursor are set before any return, so a key passed on with FALSE is typed by GTK at
  // the end of the text. Selecting the text on focus would let the next digit replace it.
  gtk_entry_grab_focus_without_selecting(entry);
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  char text[ENTRY_CONSIDERED + 1];
  g_strlcpy(text, gtk_entry_get_text(entry), sizeof(text));

  const guint keyval = event->keyval;
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) {
    entry_tune(text);
    gtk_entry_set_text(entry, "");
    return TRUE;
  }
  const int digit = digit_of(keyval);
  // Once the text holds a point, a second one is swallowed, while digits and BackSpace pass on to
  // the entry.
  const bool dot = keyval == GDK_KEY_period;
  if (digit < 0 && !dot && keyval != GDK_KEY_BackSpace) return TRUE;  // never reaches the entry

  // The automatic decimal point: after 20 to 200 (MHz of FM) a digit is
  // the first decimal.
  if (strchr(text, '.')) return dot;
  const gint64 mhz = g_ascii_strtoll(text, nullptr, 10);
  // With "98" in the entry, 5 makes "98.5". With "10" the value is below 20, so 7 is simply
  // appended, and the digit after "107" becomes the decimal. A typed point or BackSpace is left to
  // GTK.
  if (mhz < 20 || mhz > 200 || digit < 0) return FALSE;
  const char decimal[] = {'.', static_cast<char>('0' + digit), '\0'};
  // gtk_editable_insert_text reads the insertion point from this variable and moves it past the
  // new text.
  int position = gtk_entry_get_text_length(entry);
  gtk_editable_insert_text(GTK_EDITABLE(entry), decimal, -1, &position);
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  return TRUE;
}

// Shift+Tab usually arrives as ISO_Left_Tab, so testing Tab alone would break moving backwards.
bool is_tab(guint keyval) {
  return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

// Without this exception entry_key would take these keys from a focused button: Return would tune
// to the typed text and space would be swallowed.
bool activates(guint keyval) {
  return keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space || keyval == GDK_KEY_Return ||
         keyval == GDK_KEY_KP_Enter;
}

// The focus is on a button, check button or list of the window, not the entry.
bool focus_on_control() {
  GtkWidget* focus = ui.window ? gtk_window_get_focus(GTK_WINDOW(ui.window)) : nullptr;
  return focus && focus != ui.e_freq && (GTK_IS_BUTTON(focus) || GTK_IS_COMBO_BOX(focus));
}

}  // namespace

gboolean keyboard_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Bindings come first and ignore Ctrl, so one on a digit or Tab takes that key from the entry,
  // the title shortcuts or focus movement.
  if (bound_key(gdk_keyval_to_upper(event->keyval), event)) return TRUE;
  // The details window's key, from a setting of its own, after the bound keys.
  if (!(event->state & GDK_CONTROL_MASK) && rds_details_key(event->keyval)) return TRUE;
  if (!(event->state & GDK_CONTROL_MASK) && dxlog_window_key(event->keyval)) return TRUE;

  if (event->state & GDK_CONTROL_MASK) {
    // Ctrl+1 to Ctrl+6 select title modes 0 to 5. Other unbound Ctrl combinations still refresh
    // the title and are consumed.
    if (event->keyval >= GDK_KEY_1 && event->keyval <= GDK_KEY_6)
      conf.interface.title_tuner_mode = static_cast<int>(event->keyval - GDK_KEY_1);
    if (ui.title_timeout) g_source_remove(ui.title_timeout);
    // Cleared because the removed source's id must not be passed to g_source_remove again.
    ui.title_timeout = 0;
    ui_update_title(nullptr);
    return TRUE;
  }
  // Unless bound above, Tab moves the focus through the window's controls.
  if (is_tab(event->keyval)) return FALSE;
  if (data) return FALSE;  // from the scan window
  // A control reached with Tab takes its own activation keys.
  if (activates(event->keyval) && focus_on_control()) return FALSE;
  return entry_key(event);
}

gboolean keyboard_release(GtkWidget*, GdkEventKey* event, gpointer) {
  // Shift held only at the release also latches the rotation. While the flag is set the button
  // stays active and the rotator is not stopped here.
  rotation_shift_pressed = rotation_shift_pressed || shift(event);
  const guint key = gdk_keyval_to_upper(event->keyval);
  if (rotation_shift_pressed) return FALSE;
  GtkWidget* button = nullptr;
  if (key == static_cast<guint>(conf.keyboard.rotate_cw))
    button = ui.b_cw;
  else if (key == static_cast<guint>(conf.keyboard.rotate_ccw))
    button = ui.b_ccw;
  if (!button) return FALSE;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), FALSE);
  return TRUE;
}

gboolean mouse_window(GtkWidget*, GdkEventButton* event, gpointer window) {
  // Kept between calls, so each double click flips both rows together from one shared state.
  static bool compact_mode = false;
  if (event->button != 1) return FALSE;
  if (single_press(event) && (event->state & GDK_SHIFT_MASK)) {
    gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
  }
  if (event->type == GDK_2BUTTON_PRESS) {
    compact_mode = !compact_mode;
    gtk_widget_set_visible(ui.box_row1, !compact_mode);
    gtk_widget_set_visible(ui.box_row2, !compact_mode);
  }
  return FALSE;
}

gboolean mouse_freq(GtkWidget*, GdkEventButton*, gpointer) {
  // Each branch allocates the text, which is freed after copying. The PS comes last, so it is the
  // part that normally loses characters to the limit.
  char* text;
  if (ps_available()) {
    char* ps = plain_text(librds_get_ps(tuner.rds));
    text = g_strdup_printf("%s %s %s", label_text(ui.l_freq), label_text(ui.l_pi), ps);
    g_free(ps);
  } else if (tuner.pi >= 0) {
    text = g_strdup_printf("%s %s", label_text(ui.l_freq), label_text(ui.l_pi));
  } else {
    text = g_strdup(label_text(ui.l_freq));
  }
  // Cut by characters, never inside one.
  if (g_utf8_strlen(text, -1) > static_cast<glong>(COPY_MAX_CHARS)) {
    char* cut = g_utf8_substring(text, 0, COPY_MAX_CHARS);
    g_free(text);
    text = cut;
  }
  copy_text(text);
  g_free(text);
  return TRUE;
}

gboolean mouse_pi(GtkWidget*, GdkEventButton*, gpointer) {
  // A negative PI means none is known, so the clipboard keeps its content.
  if (tuner.pi < 0) return FALSE;
  copy_text(label_text(ui.l_pi));
  return TRUE;
}

gboolean mouse_ps(GtkWidget*, GdkEventButton* event, gpointer) {
  if (single_press(event) && event->button == 3) {
    ui_toggle_ps_mode();
    return FALSE;
  }
  if (!ps_available()) return FALSE;
  char* ps = plain_text(librds_get_ps(tuner.rds));
  copy_text(ps);
  g_free(ps);
  return TRUE;
}

gboolean mouse_rt(GtkWidget*, GdkEventButton* event, gpointer line) {
  if (single_press(event) && event->button == 3) {
    ui_toggle_rt_mode();
    return FALSE;
  }
  const int index = GPOINTER_TO_INT(line);
  if ((index != 0 && index != 1) || !tuner.rds) return FALSE;
  char* rt = plain_text(librds_get_rt(tuner.rds, static_cast<uint8_t>(index)));
  copy_text(rt);
  g_free(rt);
  return FALSE;
}

gboolean mouse_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  // With the setting off the wheel event is still consumed, so it does not travel on to parent
  // widgets.
  if (!conf.signal.scroll) return TRUE;
  if (event->direction == GDK_SCROLL_DOWN)
    tuner_modify_frequency(TUNER_FREQ_DOWN);
  else if (event->direction == GDK_SCROLL_UP)
    tuner_modify_frequency(TUNER_FREQ_UP);
  return TRUE;
}
