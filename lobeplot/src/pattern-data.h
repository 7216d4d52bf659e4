#pragma once
// One pattern of a project: a signal with name, frequency, colour and flags.

#include <gdk/gdk.h>

#include "pattern-signal.h"

// Longest name the window's name entry takes, in characters.
constexpr int PATTERN_DATA_NAME_MAX = 50;

// A copy of the text as valid UTF-8 (bad bytes replaced), cut after max_chars characters:
// texts from files brought to what the window's entries can hold.
char* pattern_data_bound_text(const char* text, int max_chars);

struct pattern_data_t {
  pattern_signal_t* signal;  // owned
  char* name;                // owned, null reads as ""
  int freq;                  // kHz, 0 = none, 0..99999999
  GdkRGBA color;
  bool hide;
  bool fill;
  bool changed;
};

// Takes ownership of the signal.
pattern_data_t* pattern_data_new(pattern_signal_t* s);
void pattern_data_free(pattern_data_t* data);

bool pattern_data_changed(const pattern_data_t* data);
void pattern_data_unchanged(pattern_data_t* data);

pattern_signal_t* pattern_data_get_signal(const pattern_data_t* data);

const char* pattern_data_get_name(const pattern_data_t* data);
void pattern_data_set_name(pattern_data_t* data, const char* name);

int pattern_data_get_freq(const pattern_data_t* data);
void pattern_data_set_freq(pattern_data_t* data, int freq);

const GdkRGBA* pattern_data_get_color(const pattern_data_t* data);
void pattern_data_set_color(pattern_data_t* data, const GdkRGBA* color);

// Only the record's flag; use pattern_hide to keep the project's visible count.
bool pattern_data_get_hide(const pattern_data_t* data);
void pattern_data_set_hide(pattern_data_t* data, bool value);

bool pattern_data_get_fill(const pattern_data_t* data);
void pattern_data_set_fill(pattern_data_t* data, bool value);
