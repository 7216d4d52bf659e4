/*
 * Puts the state of the tuner into short English phrases for screen readers and names the main
 * window's controls. Each text function reads the global tuner record at the moment of the call
 * and returns a newly allocated string, fixed texts included, so a caller can release every result
 * with g_free. The describe_ wrappers fit these functions to the callback form that
 * ui_accessible_init registers for each indicator. The widgets in ui must exist before it runs.
 */
#include "ui-accessible.h"

#include <cmath>
#include <cstdint>

#include "accessible.h"
#include "librds/librds.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-signal.h"
#include "ui.h"

char* ui_accessible_graph() {
  // NaN is the record's mark for no level, so it must be caught before the number is formatted.
  if (std::isnan(tuner.signal)) return g_strdup("No signal level");
  const char* unit = signal_unit();
  // The space depends on the unit: level 42.4 in stereo reads "Signal level 42 dBf, stereo" with
  // unit "dBf", but "Signal level 42, stereo" with an empty one.
  return g_strdup_printf("Signal level %.0f%s%s%s", signal_level(tuner.signal), *unit ? " " : "",
                         unit, tuner.stereo ? ", stereo" : "");
}

char* ui_accessible_stereo() {
  if (!tuner.stereo) return g_strdup("19 kHz stereo pilot: not received");
  return g_strdup(tuner.forced_mono ? "19 kHz stereo pilot: received, mono forced"
                                    : "19 kHz stereo pilot: received");
}

char* ui_accessible_rds() {
  return g_strdup(tuner.rds_countdown ? "RDS: received" : "RDS: not received");
}

char* ui_accessible_pi() {
  if (tuner.pi < 0) return g_strdup("PI: none");
  // The record's initial pi_err, 0x7FFFFFFF, matches none of the three cases and so reads as
  // uncertain.
  const char* quality = tuner.pi_err == 0   ? "received without errors"
                        : tuner.pi_err == 1 ? "corrected, one error mark"
                        : tuner.pi_err == 2 ? "corrected, two error marks"
                                            : "uncertain";
  // Zero-padded to four digits: 0x232 reads as "PI 0232".
  return g_strdup_printf("PI %04X: %s", tuner.pi, quality);
}

// A flag of the decoder (TP, TA, MS) that the window shows by fading; while
// it is unknown the window shows nothing.
char* ui_accessible_flag(int which) {
  GtkWidget* label = which == 0 ? ui.l_tp : which == 1 ? ui.l_ta : ui.l_ms;
  int value = -1;
  if (tuner.rds) {
    uint8_t flag;
    switch (which) {
      case 0:
        flag = librds_get_tp(tuner.rds);
        break;
      case 1:
        flag = librds_get_ta(tuner.rds);
        break;
      default:
        flag = librds_get_ms(tuner.rds);
        break;
    }
    // The decoder's byte is reread as signed, so 255 becomes -1 and counts as unknown, like a
    // missing decoder; 0 and 1 stay as they are.
    value = static_cast<int8_t>(flag);
  }
  // GTK returns a copy of the tooltip, or null if there is none, hence the fallback below and the
  // g_free.
  char* meaning = gtk_widget_get_tooltip_text(label);
  const char* state = value < 0    ? "not received"
                      : which == 2 ? (value ? "music" : "speech")
                                   : (value ? "on" : "off");
  char* text = g_strdup_printf("%s: %s", meaning ? meaning : "", state);
  g_free(meaning);
  return text;
}

namespace {

char* describe_graph(GtkWidget*, gpointer) { return ui_accessible_graph(); }
char* describe_stereo(GtkWidget*, gpointer) { return ui_accessible_stereo(); }
char* describe_rds(GtkWidget*, gpointer) { return ui_accessible_rds(); }
char* describe_pi(GtkWidget*, gpointer) { return ui_accessible_pi(); }

char* describe_flag(GtkWidget*, gpointer which) {
  return ui_accessible_flag(GPOINTER_TO_INT(which));
}

}  // namespace

void ui_accessible_init() {
  accessible_name_buttons(ui.window);
  // Scale buttons describe themselves in a tooltip they build on demand.
  struct {
    GtkWidget* button;
    const char* name;
    const char* up;
    const char* down;
  } scales[] = {{ui.b_volume, "Volume", "Volume up", "Volume down"},
                {ui.b_squelch, "Squelch", "Squelch up", "Squelch down"}};
  for (const auto& scale : scales) {
    accessible_set(scale.button, scale.name, nullptr);
    accessible_set(gtk_scale_button_get_plus_button(GTK_SCALE_BUTTON(scale.button)), scale.up,
                   nullptr);
    accessible_set(gtk_scale_button_get_minus_button(GTK_SCALE_BUTTON(scale.button)), scale.down,
                   nullptr);
  }

  accessible_set(ui.e_freq, "Frequency [MHz]", nullptr);
  accessible_set(ui.p_signal, "Signal level", nullptr);

  accessible_keep_described(ui.graph, "Signal graph", describe_graph, nullptr);
  accessible_keep_described(ui.l_st, "Stereo indicator", describe_stereo, nullptr);
  accessible_keep_described(ui.l_rds, "RDS indicator", describe_rds, nullptr);
  accessible_keep_described(ui.l_pi, "PI code", describe_pi, nullptr);
  // The flag number travels inside the user data pointer itself; 0 is a null pointer, which
  // describe_flag reads back as TP.
  accessible_keep_described(ui.l_tp, "TP", describe_flag, GINT_TO_POINTER(0));
  accessible_keep_described(ui.l_ta, "TA", describe_flag, GINT_TO_POINTER(1));
  accessible_keep_described(ui.l_ms, "MS", describe_flag, GINT_TO_POINTER(2));
}
