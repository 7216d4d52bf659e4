/*
 * Keeps the record of one pattern and tracks whether it was altered. The setters return early when
 * the value stays the same, so changed is raised only by a real difference and stays up until
 * pattern_data_unchanged clears it. The signal keeps a changed state of its own, and the record
 * counts as changed when either is. A null record stops at an assertion, except in
 * pattern_data_free, which ignores it.
 */
#include "pattern-data.h"

#include <glib.h>

#include <cstring>

namespace {
constexpr int kFreqMax = 99999999;
}

char* pattern_data_bound_text(const char* text, int max_chars) {
  g_assert(text != NULL);
  // Each character takes at most four bytes; looking further is not needed.
  size_t bytes = strnlen(text, static_cast<size_t>(max_chars) * 4);
  char* valid = g_utf8_make_valid(text, static_cast<gssize>(bytes));
  // The byte limit may split the last character, but its remains fall past the cut: for 50
  // characters 200 bytes are read, and the 197 or more before a split one hold at least 50
  // characters.
  if (g_utf8_strlen(valid, -1) > max_chars) *g_utf8_offset_to_pointer(valid, max_chars) = '\0';
  return valid;
}

pattern_data_t* pattern_data_new(pattern_signal_t* s) {
  g_assert(s != NULL);
  // The rest starts zeroed: no name, frequency 0, and not hidden, filled or changed.
  auto* data = g_new0(pattern_data_t, 1);
  data->signal = s;
  return data;
}

void pattern_data_free(pattern_data_t* data) {
  if (!data) return;
  pattern_signal_free(data->signal);
  g_free(data->name);
  g_free(data);
}

bool pattern_data_changed(const pattern_data_t* data) {
  g_assert(data != NULL);
  return data->changed || pattern_signal_changed(data->signal);
}

void pattern_data_unchanged(pattern_data_t* data) {
  g_assert(data != NULL);
  data->changed = false;
  pattern_signal_unchanged(data->signal);
}

pattern_signal_t* pattern_data_get_signal(const pattern_data_t* data) {
  g_assert(data != NULL);
  return data->signal;
}

const char* pattern_data_get_name(const pattern_data_t* data) {
  g_assert(data != NULL);
  return data->name ? data->name : "";
}

void pattern_data_set_name(pattern_data_t* data, const char* name) {
  g_assert(data != NULL);
  // A null name and "" read the same but compare as different here, so going from one to the other
  // marks the record changed.
  if (g_strcmp0(data->name, name) == 0) return;
  g_free(data->name);
  data->name = g_strdup(name);
  data->changed = true;
}

int pattern_data_get_freq(const pattern_data_t* data) {
  g_assert(data != NULL);
  return data->freq;
}

void pattern_data_set_freq(pattern_data_t* data, int freq) {
  g_assert(data != NULL);
  // The limits come before the comparison: 100000000 set on a record already at 99999999 changes
  // nothing.
  if (freq < 0) freq = 0;
  if (freq > kFreqMax) freq = kFreqMax;
  if (data->freq == freq) return;
  data->freq = freq;
  data->changed = true;
}

const GdkRGBA* pattern_data_get_color(const pattern_data_t* data) {
  g_assert(data != NULL);
  return &data->color;
}

void pattern_data_set_color(pattern_data_t* data, const GdkRGBA* color) {
  g_assert(data != NULL);
  g_assert(color != NULL);
  if (gdk_rgba_equal(&data->color, color)) return;
  data->color = *color;
  data->changed = true;
}

bool pattern_data_get_hide(const pattern_data_t* data) {
  g_assert(data != NULL);
  return data->hide;
}

void pattern_data_set_hide(pattern_data_t* data, bool value) {
  g_assert(data != NULL);
  if (data->hide == value) return;
  data->hide = value;
  data->changed = true;
}

bool pattern_data_get_fill(const pattern_data_t* data) {
  g_assert(data != NULL);
  return data->fill;
}

void pattern_data_set_fill(pattern_data_t* data, bool value) {
  g_assert(data != NULL);
  if (data->fill == value) return;
  data->fill = value;
  data->changed = true;
}
