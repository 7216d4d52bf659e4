/*
 * Builds the plot's frequency label and its markup read-out for one angle. Numbers pass through
 * GLib's ASCII formatter, so the decimal point stays a dot in any locale. The read-out turns the
 * angle into a fractional display index and samples each visible, non-empty pattern there.
 * Sampling may build a signal's spline cache, so even this read can change the signal.
 */
#include "pattern-misc.h"

#include <cmath>
#include <cstring>

#include "pattern-color.h"

namespace {

// Cuts trailing zeros of a decimal number, keeping one digit after the point.
void trim_zeros(char* text) {
  size_t len = strlen(text);
  while (len > 0 && text[len - 1] == '0') len--;
  // The zero after the point is still in the buffer, so stepping over it restores it: "100.000" is
  // cut to "100." and ends as "100.0".
  if (len > 0 && text[len - 1] == '.') len++;
  text[len] = '\0';
}

char* format_number(const char* format, double value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_strdup(g_ascii_formatd(buffer, sizeof buffer, format, value));
}

}  // namespace

char* pattern_misc_format_frequency(int freq) {
  if (freq <= 999) return g_strdup_printf("%d kHz", freq);
  char number[10];
  const char* unit;
  if (freq <= 999999) {
    g_ascii_formatd(number, sizeof number, "%.3f", freq / 1000.0);
    unit = "MHz";
  } else {
    g_ascii_formatd(number, sizeof number, "%.6f", freq / 1000000.0);
    unit = "GHz";
  }
  trim_zeros(number);
  return g_strdup_printf("%s %s", number, unit);
}

char* pattern_misc_info_all(pattern_t* p, double angle) {
  g_assert(p != NULL);
  // Half-turn display: 270 shows as -90, while 180 stays 180.
  double shown = (!pattern_get_full_angle(p) && angle > 180.0) ? angle - 360.0 : angle;
  char* shown_text = format_number("%.2f", shown);
  GString* out = g_string_new(nullptr);
  g_string_append_printf(out, "<big>Angle: %s°</big>\n\n", shown_text);
  g_free(shown_text);

  double project_peak = pattern_get_peak(p);
  const char* background = pattern_get_black(p) ? "black" : "white";
  // The sample position always comes from an angle within one turn.
  double turn = std::fmod(angle, 360.0);
  // fmod keeps the sign, so -90 becomes 270 here.
  if (turn < 0.0) turn += 360.0;

  GtkTreeModel* model = GTK_TREE_MODEL(pattern_get_model(p));
  GtkTreeIter iter;
  // A NaN or infinite angle has no sample position; only the heading is returned then.
  for (bool ok = std::isfinite(turn) && gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    pattern_data_t* data = nullptr;
    gtk_tree_model_get(model, &iter, PATTERN_COLUMN_DATA, &data, -1);
    pattern_signal_t* s = pattern_data_get_signal(data);
    // The sampler asserts on a signal without samples.
    if (pattern_data_get_hide(data) || pattern_signal_count(s) == 0) continue;

    double ref = pattern_get_normalize(p) ? pattern_signal_get_peak(s) : project_peak;
    // With 720 samples, 45.25° gives 90.5: index 90, fraction 0.5.
    double pos = turn / 360.0 * pattern_signal_count(s);
    double whole = std::floor(pos);
    double value = pattern_signal_get_sample_interp(s, static_cast<int>(whole), pos - whole);

    char* color = pattern_color_to_string(pattern_data_get_color(data));
    // Names come from files and the control stream: never let them act as markup.
    char* name = g_markup_escape_text(pattern_data_get_name(data), -1);
    char* value_text = format_number("%.2f", value);
    char* rel_text = format_number("%.2f", value - ref);
    g_string_append_printf(out,
                           "<span background=\"%s\" foreground=\"%s\"><b>%s</b></span>\n"
                           "<b>%s</b> (<b>%s</b>) dB\n\n",
                           background, color, name, value_text, rel_text);
    g_free(rel_text);
    g_free(value_text);
    g_free(name);
    g_free(color);
  }
  // Drops the closing blank line; the heading ends in one too, so this also holds without
  // patterns.
  if (out->len >= 2) g_string_truncate(out, out->len - 2);
  return g_string_free(out, FALSE);
}
