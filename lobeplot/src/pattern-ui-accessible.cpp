/*
 * Supplies the texts by which assistive technologies present the pattern window. Init names the
 * controls and registers describe_plot with the window state as its data pointer; that adapter
 * casts the pointer back and returns the newly allocated description built from the current
 * pattern.
 */
#include "pattern-ui-accessible.h"

#include <cmath>

#include "accessible.h"
#include "pattern-misc.h"

char* pattern_ui_accessible_plot(pattern_ui_t* ui) {
  pattern_t* p = ui->pattern;
  int visible = pattern_get_visible_count(p);
  pattern_data_t* data = pattern_get_current(p);
  if (!data) return g_strdup_printf("%d patterns shown, none selected", visible);
  const pattern_signal_t* s = pattern_data_get_signal(data);
  int count = pattern_signal_count(s);
  const char* name = pattern_data_get_name(data);
  char* freq = pattern_misc_format_frequency(pattern_data_get_freq(data));
  char* text;
  if (count == 0) {
    text = g_strdup_printf("%d patterns shown; selected: %s, %s, no samples yet", visible,
                           name ? name : "", freq);
  } else {
    // The strongest direction as drawn (rotation, mirroring and averaging applied).
    int best = 0;
    // Starting at minus infinity with a strict comparison skips NaN samples, which compare false,
    // and lets the first of equal peaks win.
    double best_value = -INFINITY;
    for (int i = 0; i < count; i++) {
      double v = pattern_signal_get_sample(s, i);
      if (v > best_value) {
        best_value = v;
        best = i;
      }
    }
    // The index is scaled by the length of the turn, so best 50 of 200 samples reads as 90
    // degrees.
    text = g_strdup_printf("%d patterns shown; selected: %s, %s, %d samples, peak at %.0f degrees",
                           visible, name ? name : "", freq, count, 360.0 * best / count);
  }
  g_free(freq);
  return text;
}

namespace {
char* describe_plot(GtkWidget*, gpointer ui) {
  return pattern_ui_accessible_plot(static_cast<pattern_ui_t*>(ui));
}
}  // namespace

void pattern_ui_accessible_init(pattern_ui_t* ui) {
  accessible_name_buttons(ui->window->window);
  accessible_name_fields(ui->window->window);
  accessible_set(ui->window->b_color, "Pattern color", nullptr);
  accessible_keep_described(ui->window->plot, "Polar plot", describe_plot, ui);
}
