/*
 * Carries changes of the tuner record into the main window's widgets and on to the station list,
 * the logs, the graph and the scan. ui_tuner_update_connect() puts the handlers into
 * tuner_outlets, and from then on the tuner side calls them after it has changed the record. Many
 * handlers compare the new value with a static last_* copy and stop when nothing changed. In the
 * other direction update_service() runs on a timer and moves the user's controls to the tuner's
 * state, with their signal handlers blocked and recently touched controls left alone.
 * ui_update_title() keeps the window title current on a timer of its own.
 */
#include "ui-tuner-update.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

#include <gtk/gtk.h>

#include "conf.h"
#include "dxlog.h"
#include "librds/librds.h"
#include "lobeplot.h"
#include "log.h"
#include "rds-details.h"
#include "rds-record.h"
#include "rds-utils.h"
#include "rdsspy.h"
#include "scan.h"
#include "stationlist.h"
#include "tuner-callbacks.h"
#include "tuner-filters.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-connect.h"
#include "ui-controls.h"
#include "ui-meter.h"
#include "ui-signal.h"
#include "ui-tuner-set.h"
#include "ui.h"

// Null unless someone sets it, so ui_update_ecc() tests it before the call; it runs last, after
// the station list and both logs.
void (*ui_update_ecc_hook)(const char* country, uint8_t ecc) = nullptr;

namespace {

constexpr const char* FADED_ST = "<span alpha=\"25%%\">ST</span>";
constexpr const char* FADED_MO = "<span alpha=\"25%%\">MO</span>";

// The last value each display showed; start values no report produces.
int last_freq = INT_MIN;
// Starting at -1 lets the first ui_update_mode() through even for mode 0; ui_init() counts on that
// call to fill the bandwidth list.
int last_mode = -1;
int last_stereo = -1;
int last_forced_mono = -1;
int last_flag = -1;
int last_signal_max = INT_MIN;
int last_signal_curr = INT_MIN;
int last_pi = INT_MIN;
int last_err_level = INT_MIN;
int last_tp = INT_MIN;
int last_ta = INT_MIN;
int last_ms = INT_MIN;
int last_pty = INT_MIN;

// The last four reports of a level: their peak is what the labels show.
template <typename T>
struct recent {
  std::array<T, 4> samples{};
  // The two users read this index differently: update_interference() leaves it on the newest
  // sample, while ui_update_signal() leaves it on the slot the next sample will overwrite.
  int pos = 0;
};

recent<float> signal_window;

// State of one interference meter. last_peak is the peak the label shows: -1 while it shows the
// unknown text, INT_MIN before it has been written at all.
struct interference {
  recent<int> window;
  int last_peak = INT_MIN;
  const char* unknown;  // "CCI: ?"
  const char* known;    // "CCI: <b>%d%%</b>"
};

interference cci = {{}, INT_MIN, "CCI: ?", "CCI: <b>%d%%</b>"};
interference aci = {{}, INT_MIN, "ACI: ?", "ACI: <b>%d%%</b>"};

// The display exists once the window is built; before that (and in programs
// and tests that run the handlers without a window) the updates do nothing.
bool no_window() { return !ui.window; }
bool no_rds() { return !ui.window || !tuner.rds; }

// lround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN has no usable result, so
// callers that start from tuner.signal test it with isnan first.
int rounded(float value) { return static_cast<int>(std::lround(value)); }

// RDS flags come as bytes: 1 on, 0 off, anything else unknown.
int flag(uint8_t value) { return static_cast<int8_t>(value); }

// A label re-parses its text and asks the whole window for a new layout on
// every set, even of the text it already shows: set it only on a change.
bool shows(GtkWidget* label, const char* text, bool markup) {
  // The markup setting has to match as well as the string, because the same characters look
  // different as plain text and as markup.
  GtkLabel* l = GTK_LABEL(label);
  return static_cast<bool>(gtk_label_get_use_markup(l)) == markup &&
         !gtk_label_get_use_underline(l) && g_strcmp0(gtk_label_get_label(l), text) == 0;
}

// Two kinds of widget arrive here: texts drawn by the window itself, which go to
// ui_text_set_markup(), and ordinary labels, which shows() protects from needless layouts.
void set_markup(GtkWidget* label, const char* markup) {
  if (ui_is_text(label))
    ui_text_set_markup(label, markup);
  else if (!shows(label, markup, true))
    gtk_label_set_markup(GTK_LABEL(label), markup);
}

void set_text(GtkWidget* label, const char* text) {
  if (ui_is_text(label))
    ui_text_set_text(label, text);
  else if (!shows(label, text, false))
    gtk_label_set_text(GTK_LABEL(label), text);
}

// Both times are milliseconds of the same clock. With a change at 10000, a control is held up to
// and including 12000 and released at 12001. A set_time of 0 means no recent change.
bool held(gint64 set_time, gint64 now) { return now - set_time <= UI_UPDATE_HOLD_MS; }

// last is a reference to the caller's static, so each flag remembers its own value. 1 shows the
// plain text and 0 the faded one; anything else, and 0 in accessibility mode, shows two spaces, so
// that no faded letters are left to be read out as if the flag were on.
void update_flag(GtkWidget* label, int value, int& last, const char* on, const char* off_markup) {
  if (value == last) return;
  last = value;
  if (value == 1)
    set_text(label, on);
  else if (value == 0 && !conf.interface.accessibility)
    set_markup(label, off_markup);
  else
    set_text(label, "  ");
}

// v is a percentage, or -1 when the tuner has no reading. The bar follows each changed report, the
// label only the peak of four. The reports 10, 30, 20, 5, 15 land in slots 1, 2, 3, 0, 1: the
// first writes the label with 10, the next three leave it alone, and the fifth writes max(15, 30,
// 20, 5) = 30.
void update_interference(interference& d, int v, GtkWidget* bar, GtkWidget* label) {
  auto& w = d.window;
  int previous = w.pos;
  w.pos = (w.pos + 1) % 4;
  w.samples[w.pos] = v;
  // previous still indexes the report before this one, so the comparison must come before the
  // window is refilled below.
  if (v != w.samples[previous]) ui_meter_set_fraction(bar, v == -1 ? 0.0 : v / 100.0);

  if (v == -1) {
    // Old levels must not count towards the peak once the reading is lost. In the middle of a
    // round the label turns to the unknown text at once; at the start of one the code below does
    // the same.
    w.samples.fill(-1);
    if (previous != 0) {
      if (d.last_peak != -1) {
        d.last_peak = -1;
        set_markup(label, d.unknown);
      }
      return;
    }
  } else if (previous != 0) {
    return;  // the label changes only every fourth report
  }

  int peak = std::max(w.samples[0], w.samples[1]);
  // Negative values of the first pair collapse to -1, which keeps the final peak from falling
  // below the value that stands for unknown.
  if (peak < 0) peak = -1;
  peak = std::max({peak, w.samples[2], w.samples[3]});
  if (peak == d.last_peak) return;
  d.last_peak = peak;
  // Any int fits: a tuner may report far more than 100 percent.
  char* text = v < 0 ? g_strdup(d.unknown) : g_strdup_printf(d.known, peak);
  set_markup(label, text);
  g_free(text);
}

// kind selects which progressive setting applies to the text. tuner.rds is used unchecked, so
// callers must have passed no_rds() first.
void update_text(GtkWidget* label, const librds_string_t* text, uint8_t kind) {
  if (!librds_string_get_available(text)) {
    set_text(label, " ");
    return;
  }
  char* markup = rds_utils_text_markup(text, librds_get_text_progressive(tuner.rds, kind));
  set_markup(label, markup);
  g_free(markup);
}

int combo_active(GtkWidget* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(combo)); }

// value is a row number. handler must be the callback connected to the combo: without the block,
// setting the row would emit "changed" and send the tuner's own state back to it as if the user
// had chosen it.
void sync_combo(GtkWidget* combo, int value, gint64 set_time, gint64 now, void (*handler)()) {
  // A value the list has no row for shows no selection.
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  // The AGC list has four rows, so 3 selects the last one and 4 becomes -1. Clamping before the
  // comparison below keeps such a value from being set again on each pass.
  if (value < 0 || !model || value >= gtk_tree_model_iter_n_children(model, nullptr)) value = -1;
  if (combo_active(combo) == value || held(set_time, now)) return;
  ui_block(combo, (gpointer)handler);
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), value);
  ui_unblock(combo, (gpointer)handler);
}

void sync_scale(GtkWidget* button, int value, gint64 set_time, gint64 now, void (*handler)()) {
  GtkScaleButton* b = GTK_SCALE_BUTTON(button);
  // The button holds a double. A position of 12.4 counts as equal to 12, so a control the user
  // left between two steps isn't pulled to the whole number.
  if (rounded(gtk_scale_button_get_value(b)) == value || held(set_time, now)) return;
  ui_block(button, (gpointer)handler);
  gtk_scale_button_set_value(b, value);
  ui_unblock(button, (gpointer)handler);
}

bool toggle_active(GtkWidget* button) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
}

void set_toggle_blocked(GtkWidget* button, bool active, gpointer handler) {
  ui_block(button, handler);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
  ui_unblock(button, handler);
}

// A button carries at most one of the two classes: tuvex-wait while the rotator is waiting,
// tuvex-action otherwise, and neither when the rotator is not going this button's way. The
// opposite class is removed first, or both styles would apply.
void rotator_style(GtkWidget* button, int direction) {
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  if (tuner.rotator == direction) {
    gtk_style_context_remove_class(style, tuner.rotator_waiting ? "tuvex-action" : "tuvex-wait");
    gtk_style_context_add_class(style, tuner.rotator_waiting ? "tuvex-wait" : "tuvex-action");
  } else {
    gtk_style_context_remove_class(style, "tuvex-action");
    gtk_style_context_remove_class(style, "tuvex-wait");
  }
}

// Returns a new string that the caller frees, or null when there is nothing to show, which
// ui_update_title() takes as leaving the present title in place.
char* title_text() {
  if (!conf.interface.title_tuner_info) {
    return g_strdup(tuner.thread ? ui.window_title : "TUVEX");
  }
  if (!tuner.thread) return g_strdup("TUVEX");
  switch (conf.interface.title_tuner_mode) {
    case TITLE_MODE_FREQUENCY: {
      int freq = tuner_get_freq();
      if (!freq) return nullptr;
      double mhz = freq / 1000.0;
      if (std::isnan(tuner.signal)) return g_strdup_printf("%g", mhz);
      int level = rounded(signal_level(tuner.signal));
      // The PI joins the title only when it is known and came without error. %g drops trailing
      // zeros, so 98500 kHz starts the title with 98.5.
      if (tuner.pi >= 0 && tuner.pi_err == 0)
        return g_strdup_printf("%g %d%s %04X", mhz, level, signal_unit(), tuner.pi);
      return g_strdup_printf("%g %d%s", mhz, level, signal_unit());
    }
    case TITLE_MODE_PS:
      return rds_utils_text(librds_get_ps(tuner.rds));
    case TITLE_MODE_RT_A:
    case TITLE_MODE_RT_B:
      // The mode's distance from TITLE_MODE_RT_A is the text index, so the two RT constants must
      // stay adjacent and in this order to give 0 and 1.
      return rds_utils_text(
          librds_get_rt(tuner.rds, conf.interface.title_tuner_mode - TITLE_MODE_RT_A));
    case TITLE_MODE_PTY:
      return g_strdup(rds_utils_pty_to_string(conf.rds.pty_set, librds_get_pty(tuner.rds)));
    case TITLE_MODE_AF: {
      GString* text = g_string_new("AF:");
      GtkTreeModel* model = GTK_TREE_MODEL(ui.af_model);
      GtkTreeIter iter;
      for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
           ok = gtk_tree_model_iter_next(model, &iter)) {
        char* row = nullptr;
        // Column 1 is the frequency text. gtk_tree_model_get() returns a copy of a string column,
        // hence the g_free for each row.
        gtk_tree_model_get(model, &iter, 1, &row, -1);
        g_string_append_printf(text, " %s", row ? row : "");
        g_free(row);
      }
      return g_string_free(text, FALSE);
    }
    default:
      return nullptr;
  }
}

}  // namespace

namespace {

// The DX log takes a PS only when all eight characters came without error.
void dxlog_feed_ps(const librds_string_t* ps) {
  const uint8_t* errors = librds_string_get_errors(ps);
  const int length = librds_string_get_length(ps);
  bool complete = length == 8;
  // Stops at the first faulty character. The text goes to dxlog_ps() in either case; the flag
  // tells it whether the name is complete.
  for (int i = 0; i < length && complete; i++) complete = errors[i] == 0;
  char* text = rds_utils_text(ps);
  dxlog_ps(text, complete);
  g_free(text);
}

}  // namespace

// Retuning to the same frequency skips only the label text; the graph reset, the cleared signal
// values, the station list and the log still get their turn, because a new tuning starts new
// measurements.
void ui_update_freq() {
  if (no_window()) return;
  if (conf.scan.mark_tuned) scan_force_redraw();
  int freq = tuner_get_freq();
  dxlog_tune(freq < 1 ? 0 : freq);
  if (freq < 1) {
    set_text(ui.l_freq, " ");
    signal_clear();
  } else {
    if (freq != last_freq) {
      char text[32];
      snprintf(text, sizeof(text), "%.3f", freq / 1000.0);
      set_text(ui.l_freq, text);
    }
    if (conf.signal.mode == SIGNAL_MODE_RESET_GRAPH) signal_clear();
    if (conf.interface.grab_focus) ui_activate();
    tuner_clear_signal();
    stationlist_freq(freq);
    log_cleanup();
  }
  // Stored for a missing frequency too: after 98500, 0, 98500 the last call sees 0 here and writes
  // 98.500 over the blank.
  last_freq = freq;
}

// Runs its body only on a real change of mode, since it ends by clearing the signal and RDS data
// gathered in the old one.
void ui_update_mode() {
  if (no_window()) return;
  if (tuner.mode == last_mode) return;
  last_mode = tuner.mode;
  set_text(ui.l_band, tuner.mode == TUNER_MODE_FM ? "FM" : "AM");
  gtk_widget_set_sensitive(ui.c_deemph, tuner.mode == TUNER_MODE_FM);
  // Refilling the list changes its selection; unblocked, that would send a bandwidth to the tuner
  // that nobody chose.
  ui_block(ui.c_bw, (gpointer)tuner_set_bandwidth);
  ui_bandwidth_fill(ui.c_bw, TRUE);
  ui_unblock(ui.c_bw, (gpointer)tuner_set_bandwidth);
  tuner_clear_signal();
  tuner_clear_rds();
}

void ui_update_stereo_flag() {
  if (no_window()) return;
  int stereo = tuner.stereo ? 1 : 0;
  int mono = tuner.forced_mono ? 1 : 0;
  // The label depends on both values: stereo decides between lit and faded, forced mono between MO
  // and ST. Either one changing must redraw it.
  if (stereo == last_stereo && mono == last_forced_mono) return;
  last_stereo = stereo;
  last_forced_mono = mono;
  if (stereo)
    set_markup(ui.l_st,
               mono ? "<span color=\"#EE4000\">MO</span>" : "<span color=\"#EE4000\">ST</span>");
  else if (conf.interface.accessibility)
    set_text(ui.l_st, "  ");
  else
    set_markup(ui.l_st, mono ? FADED_MO : FADED_ST);
}

void ui_update_rds_flag() {
  if (no_window()) return;
  // The raw countdown is compared, so a step from one non-zero value to another gets past this
  // line; set_markup() then drops the identical markup.
  if (tuner.rds_countdown == last_flag) return;
  last_flag = tuner.rds_countdown;
  if (tuner.rds_countdown) {
    const GdkRGBA& c =
        conf.interface.dark_theme ? conf.signal.color_rds_dark : conf.signal.color_rds;
    char markup[64];
    // Colour parts run from 0 to 1 and are truncated: 0.5 gives 127, written 7F. The mask holds
    // each part to two hex digits.
    snprintf(markup, sizeof(markup), "<span color=\"#%02X%02X%02X\">RDS</span>",
             static_cast<int>(255 * c.red) & 0xFF, static_cast<int>(255 * c.green) & 0xFF,
             static_cast<int>(255 * c.blue) & 0xFF);
    set_markup(ui.l_rds, markup);
  } else if (conf.interface.accessibility) {
    set_text(ui.l_rds, "   ");
  } else {
    set_markup(ui.l_rds, "<span alpha=\"25%%\">RDS</span>");
  }
}

// Each valid report goes to the graph, scan, DX log, antenna pattern and station list. The label
// is slower: it shows the maximum and the peak of the last four reports, and normally changes on
// every fourth.
void ui_update_signal() {
  if (no_window()) return;
  if (std::isnan(tuner.signal)) {
    set_text(ui.l_sig, " ");
    signal_clear();
    if (conf.signal.display == SIGNAL_DISPLAY_GRAPH)
      signal_queue_redraw();
    else if (conf.signal.display == SIGNAL_DISPLAY_BAR)
      ui_meter_set_fraction(ui.p_signal, 0);
    // Forgets the shown figure, so that the next label pass writes over the blank even if the
    // numbers are the same as before.
    last_signal_curr = INT_MIN;
    return;
  }
  float level = tuner.signal;
  int freq = tuner_get_freq();
  signal_push(level, tuner.stereo, tuner.rds_countdown, freq);
  scan_update_value(freq, level);
  dxlog_level(level);
  lobeplot_push(level);
  stationlist_rcvlevel(rounded(level));

  auto& w = signal_window;
  w.samples[w.pos] = level;
  float peak = -1;
  for (float v : w.samples) peak = std::max(peak, v);
  int max = rounded(signal_level(tuner.signal_max));
  int current = rounded(signal_level(peak));
  if (max < current) {
    // Older entries are above anything since the last clear: start again.
    w.samples = {level, -1, -1, -1};
    // This report now sits in slot 0, and pos 0 also lets the label change at once. If
    // signal_level() left values as they are, a window of 60, 55, 58, 50 followed by a new maximum
    // of 20 would restart as 20, -1, -1, -1 and show 20, not 60.
    w.pos = 0;
    current = rounded(signal_level(level));
  }

  if (w.pos == 0 && (max != last_signal_max || current != last_signal_curr)) {
    last_signal_max = max;
    last_signal_curr = current;
    double offset = std::fabs(conf.signal.offset);
    const char* format;
    double threshold = 0.1;
    if (tuner.mode != TUNER_MODE_FM) {
      format = "<span color=\"#777777\">%3d%s</span> %3d";
    } else if (conf.signal.unit == SIGNAL_UNIT_DBM) {
      format = "<span color=\"#777777\">%4d%s</span>%4ddBm";
      threshold = 0.01;
    } else if (conf.signal.unit == SIGNAL_UNIT_DBUV) {
      format = "<span color=\"#777777\">%3d%s</span>%3d dBµV";
      threshold = 0.01;
    } else {
      format = "<span color=\"#777777\">%3d%s</span>%3d dBf";
    }
    // The barred arrow tells the reader that a signal offset of at least the threshold is
    // configured, in either direction.
    const char* arrow = offset >= threshold ? "↥" : "↑";
    // The formats chosen above must all take an int, a string and an int in this order. Only the
    // string argument is escaped; the tags in the format stay markup.
    char* markup = g_markup_printf_escaped(format, max, arrow, current);
    set_markup(ui.l_sig, markup);
    g_free(markup);
  }
  w.pos = (w.pos + 1) % 4;

  // The bar is full at 80 and works on the raw level, not on the converted one in the label: 40
  // fills half of it.
  if (conf.signal.display == SIGNAL_DISPLAY_GRAPH)
    signal_queue_redraw();
  else if (conf.signal.display == SIGNAL_DISPLAY_BAR)
    ui_meter_set_fraction(ui.p_signal, level >= 80 ? 1.0 : level / 80);
}

void ui_update_cci() {
  if (no_window()) return;
  update_interference(cci, tuner.cci, ui.p_cci, ui.l_cci);
}

void ui_update_aci() {
  if (no_window()) return;
  update_interference(aci, tuner.aci, ui.p_aci, ui.l_aci);
}

void ui_update_pi() {
  if (no_window()) return;
  // The error level counts as a change as well, because it picks the question mark behind the
  // code.
  if (tuner.pi == last_pi && tuner.pi_err == last_err_level) return;
  last_pi = tuner.pi;
  last_err_level = tuner.pi_err;
  if (tuner.pi < 0) {
    set_text(ui.l_pi, " ");
  } else {
    const char* format = "%04X";
    if (tuner.pi_err > 2)
      format = "%04X<span color=\"#777777\">⁇</span>";
    else if (tuner.pi_err == 2)
      format = "%04X<span color=\"#777777\">?</span>";
    else if (tuner.pi_err == 1)
      format = "%04X<span color=\"#AAAAAA\">?</span>";
    // Room for the longest case: eight hex digits, 29 characters of tags and a three-byte mark
    // make 40 bytes, plus the terminator.
    char markup[50];
    snprintf(markup, sizeof(markup), format, tuner.pi);
    set_markup(ui.l_pi, markup);
  }
  // Reached for a cleared PI too, which the station list and the log receive as a negative number.
  stationlist_pi(tuner.pi);
  log_pi(tuner.pi, tuner.pi_err);
}

// Doesn't compare with the last PI, so the DX log hears of repeated receptions that ui_update_pi()
// would drop.
void ui_update_pi_received(int pi, int err) { dxlog_pi(pi, err); }

void ui_update_tp() {
  if (no_rds()) return;
  update_flag(ui.l_tp, flag(librds_get_tp(tuner.rds)), last_tp, "TP",
              "<span alpha=\"25%%\">TP</span>");
}

void ui_update_ta() {
  if (no_rds()) return;
  update_flag(ui.l_ta, flag(librds_get_ta(tuner.rds)), last_ta, "TA",
              "<span alpha=\"25%%\">TA</span>");
}

void ui_update_ms() {
  if (no_rds()) return;
  int ms = flag(librds_get_ms(tuner.rds));
  if (ms == last_ms) return;
  last_ms = ms;
  // The spoken words and their blank are padded to six characters, which keeps the label's width
  // steady in its monospaced font.
  bool words = conf.interface.accessibility;
  if (ms == 1) {
    if (words)
      set_text(ui.l_ms, "Music ");
    else
      set_markup(ui.l_ms, "M<span alpha=\"25%%\">S</span>");
  } else if (ms == 0) {
    if (words)
      set_text(ui.l_ms, "Speech");
    else
      set_markup(ui.l_ms, "<span alpha=\"25%%\">M</span>S");
  } else {
    set_text(ui.l_ms, words ? "      " : "  ");
  }
}

void ui_update_pty() {
  if (no_rds()) return;
  // The cast turns a byte of 255 into -1. Values outside 0 to 31 blank the label and go no
  // further.
  int pty = static_cast<int8_t>(librds_get_pty(tuner.rds));
  if (pty == last_pty) return;
  last_pty = pty;
  if (pty < 0 || pty > 31) {
    set_text(ui.l_pty, " ");
    return;
  }
  const char* name = rds_utils_pty_to_string(conf.rds.pty_set, pty);
  set_text(ui.l_pty, name);
  stationlist_pty(pty);
  dxlog_pty(pty);
  log_pty(name);
}

void ui_update_ecc() {
  if (no_rds()) return;
  unsigned ecc = librds_get_ecc(tuner.rds);
  // An ECC names a country only together with the country digit of the PI, so both go into the
  // lookup. Without a match nothing is reported.
  const char* country = ui_ecc_country(ecc, tuner.pi);
  if (!country) return;
  stationlist_ecc(static_cast<uint8_t>(ecc));
  log_ecc(country, static_cast<uint8_t>(ecc));
  dxlog_ecc(static_cast<int>(ecc), country);
  if (ui_update_ecc_hook) ui_update_ecc_hook(country, static_cast<uint8_t>(ecc));
}

void ui_update_ps() {
  if (no_rds()) return;
  update_text(ui.l_ps, librds_get_ps(tuner.rds), LIBRDS_TEXT_PS);
  dxlog_feed_ps(librds_get_ps(tuner.rds));
}

void ui_update_rt(int index) {
  if (no_rds()) return;
  if (index != 0 && index != 1) return;
  update_text(ui.l_rt[index], librds_get_rt(tuner.rds, index), LIBRDS_TEXT_RT);
}

void ui_update_af(uint8_t code) {
  if (no_rds()) return;
  if (!code) return;
  if (!conf.interface.horizontal_af) {
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(ui.af_scroll));
    // Read before the insert, while the scroll position still belongs to the list the user sees:
    // true only if it stands at the top.
    ui.af_autoscroll = gtk_adjustment_get_value(adj) == gtk_adjustment_get_lower(adj);
  }
  char text[16];
  // Codes count 100 kHz steps above 87.5 MHz: 1 gives 87.6 and 204 gives 107.9. Code 0 was turned
  // away above.
  snprintf(text, sizeof(text), "%.1f", (code * 100 + 87500) / 1000.0);
  // Position -1 means append, but the model is sorted by column 0, so the row takes its place by
  // code.
  gtk_list_store_insert_with_values(ui.af_model, nullptr, -1, 0, static_cast<int>(code), 1, text,
                                    -1);
  stationlist_af(code);
  log_af(text);
}

void ui_clear_af() {
  if (no_window()) return;
  gtk_list_store_clear(ui.af_model);
}

// Touches no widget and so needs no window.
void ui_update_filter() { stationlist_bw(tuner_filter_bw(tuner.filter)); }

void ui_update_rotator() {
  if (no_window()) return;
  rotator_style(ui.b_cw, TUNER_ROTATOR_CW);
  rotator_style(ui.b_ccw, TUNER_ROTATOR_CCW);
}

void ui_update_scan(tuner_scan_t* scan) {
  if (no_window()) {
    // The scan belongs to this function, so it has to be freed when there is no window to hand it
    // to.
    tuner_scan_free(scan);
    return;
  }
  scan_update(scan);
}

void ui_update_pilot(int value) {
  if (no_window()) return;
  if (!tuner.set_time_pilot) return;
  // A non-zero stamp means the user asked for the measurement. Clearing it lets one request open
  // one dialog; later reports end at the test above.
  tuner.set_time_pilot = 0;
  if (value == 0) {
    ui_dialog(ui.window, GTK_MESSAGE_WARNING, "Stereo pilot subcarrier",
              "The stereo subcarrier is not present or the injection level is too low.");
  } else {
    // value is in tenths of a kHz and the percentage relates to 75 kHz: 68 shows as 6.8 kHz and
    // 9.1%.
    double khz = value / 10.0;
    ui_dialog(ui.window, GTK_MESSAGE_INFO, "Stereo pilot subcarrier",
              "Estimated injection level:\n<b>%.1f kHz (%0.1f%%)</b>", khz, khz / 75.0 * 100.0);
  }
}

void ui_update_disconnected() {
  if (no_window()) return;
  gtk_widget_set_sensitive(ui.b_connection, TRUE);
  connect_button(FALSE);
  gtk_window_set_title(GTK_WINDOW(ui.window), "TUVEX");
}

void ui_action() {
  if (no_window()) return;
  if (conf.interface.event_action == EVENT_ACTION_GRAB_FOCUS)
    ui_activate();
  else if (conf.interface.event_action == EVENT_ACTION_SCREENSHOT)
    ui_screenshot();
}

void ui_unauthorized() { connection_socket_auth_fail(); }

void ui_update_service() {
  // Zeroed stamps end any hold, so the first pass may set each control from the tuner.
  tuner.set_time_filter = 0;
  tuner.set_time_deemphasis = 0;
  tuner.set_time_agc = 0;
  tuner.set_time_antenna = 0;
  tuner.set_time_volume = 0;
  tuner.set_time_squelch = 0;
  tuner.set_time_gain = 0;
  tuner.set_time_daa = 0;
  tuner.set_time_rotator = 0;
  tuner.set_time_pilot = 0;
  // A second start must replace the old timer, or two would run and only one could be stopped
  // through ui.service_timeout.
  if (ui.service_timeout) g_source_remove(ui.service_timeout);
  ui.service_timeout = g_timeout_add(100, update_service, nullptr);
}

gboolean update_service(gpointer) {
  // Until the connect flow has pushed the local settings, the controls hold
  // them: a tuner that reports its state before it is ready must not
  // overwrite what is about to be sent.
  if (!tuner.thread || connection_waiting_for_tuner()) return TRUE;
  gint64 now_us = tuner_set_now_us();
  gint64 now = now_us / 1000;

  // pi_time is in microseconds, unlike the set_time stamps, and 0 means no PI yet. The cast comes
  // before the multiplication, since 3600 seconds times 1000000 doesn't fit in 32 bits.
  if (conf.rds.reset && tuner.pi_time &&
      now_us - tuner.pi_time > static_cast<gint64>(conf.rds.reset_timeout) * 1000000)
    tuner_clear_rds();

  sync_combo(ui.c_agc, tuner.agc, tuner.set_time_agc, now, tuner_set_agc);
  sync_combo(ui.c_deemph, tuner.deemphasis, tuner.set_time_deemphasis, now, tuner_set_deemphasis);
  sync_combo(ui.c_ant, tuner.antenna, tuner.set_time_antenna, now, tuner_set_antenna);
  sync_combo(ui.c_bw, tuner_filter_index(tuner.filter), tuner.set_time_filter, now,
             tuner_set_bandwidth);
  sync_scale(ui.b_volume, tuner.volume, tuner.set_time_volume, now, tuner_set_volume);
  sync_scale(ui.b_squelch, tuner.squelch, tuner.set_time_squelch, now, tuner_set_squelch);

  // One hold covers both gain boxes. Their handlers needn't be blocked: gain_clicked() ignores a
  // click that no activation preceded.
  if ((toggle_active(ui.x_rf) != static_cast<bool>(tuner.rfgain) ||
       toggle_active(ui.x_if) != static_cast<bool>(tuner.ifgain)) &&
      !held(tuner.set_time_gain, now)) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), tuner.rfgain);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), tuner.ifgain);
  }

  if (rounded(gtk_adjustment_get_value(ui.adj_align)) != tuner.daa &&
      !held(tuner.set_time_daa, now)) {
    ui_block(ui.adj_align, (gpointer)tuner_set_alignment);
    gtk_adjustment_set_value(ui.adj_align, tuner.daa);
    ui_unblock(ui.adj_align, (gpointer)tuner_set_alignment);
  }

  if (!held(tuner.set_time_rotator, now)) {
    bool cw = toggle_active(ui.b_cw);
    bool ccw = toggle_active(ui.b_ccw);
    // 0 stands for neither button, 1 for b_cw and 2 for b_ccw. When out of step both are set under
    // a block, so releasing one doesn't reach the tuner as a command.
    bool in_step = (!cw && !ccw && tuner.rotator == 0) || (cw && tuner.rotator == 1) ||
                   (ccw && tuner.rotator == 2);
    if (!in_step) {
      set_toggle_blocked(ui.b_cw, tuner.rotator == 1, (gpointer)tuner_set_rotator);
      set_toggle_blocked(ui.b_ccw, tuner.rotator == 2, (gpointer)tuner_set_rotator);
    }
  }
  return TRUE;
}

gboolean ui_update_title(gpointer) {
  char* title = title_text();
  if (title && g_strcmp0(title, gtk_window_get_title(GTK_WINDOW(ui.window))) != 0)
    gtk_window_set_title(GTK_WINDOW(ui.window), title);
  g_free(title);
  // Each run starts a new timer and ends its own, so the stored id names the pending one and
  // ui_destroy() can remove it.
  ui.title_timeout = g_timeout_add(1000, ui_update_title, nullptr);
  return FALSE;
}

void ui_toggle_ps_mode() {
  // The setting is flipped from what librds uses now, then applied, then redrawn; update_text()
  // reads it back from librds, so the redraw must come last.
  conf.rds.ps_progressive = !librds_get_text_progressive(tuner.rds, LIBRDS_TEXT_PS);
  tuner_rds_configure();
  ui_update_ps();
}

void ui_toggle_rt_mode() {
  conf.rds.rt_progressive = !librds_get_text_progressive(tuner.rds, LIBRDS_TEXT_RT);
  tuner_rds_configure();
  ui_update_rt(0);
  ui_update_rt(1);
}

// Replaces the whole table at once. Entries that need nothing from the window's widgets here, such
// as the RDS recorder and the station list texts, point straight to their own modules.
void ui_tuner_update_connect() {
  tuner_outlets = {
      .update_freq = ui_update_freq,
      .update_mode = ui_update_mode,
      .update_stereo_flag = ui_update_stereo_flag,
      .update_rds_flag = ui_update_rds_flag,
      .update_signal = ui_update_signal,
      .update_cci = ui_update_cci,
      .update_aci = ui_update_aci,
      .update_pi = ui_update_pi,
      .update_pi_received = ui_update_pi_received,
      .update_tp = ui_update_tp,
      .update_ta = ui_update_ta,
      .update_ms = ui_update_ms,
      .update_pty = ui_update_pty,
      .update_ecc = ui_update_ecc,
      .update_ps = ui_update_ps,
      .update_rt = ui_update_rt,
      .update_af = ui_update_af,
      .clear_af = ui_clear_af,
      .update_filter = ui_update_filter,
      .update_rotator = ui_update_rotator,
      .update_scan = ui_update_scan,
      .update_pilot = ui_update_pilot,
      .update_disconnected = ui_update_disconnected,
      .action = ui_action,
      .unauthorized = ui_unauthorized,
      .rds_details_dirty = rds_details_dirty,
      .rdsspy_send = rdsspy_send,
      .rdsspy_reset = rdsspy_reset,
      .rds_record_group = rds_record_group,
      .rds_record_tuned = rds_record_tuned,
      .log_ps = log_ps,
      .log_rt = log_rt,
      .log_cleanup = log_cleanup,
      .stationlist_ps = stationlist_ps,
      .stationlist_rt = stationlist_rt,
  };
}
