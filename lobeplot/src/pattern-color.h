#pragma once
// Colours for new patterns (golden-ratio hue steps) and their text form.

#include <gdk/gdk.h>

// Fills color with the next colour of the program-wide generator; returns it.
GdkRGBA* pattern_color_next(GdkRGBA* color);
// Starts the generator over, as at program start: the next colour is the first again.
void pattern_color_restart();
// "#RRGGBB", alpha not written. The caller frees the text (g_free).
char* pattern_color_to_string(const GdkRGBA* color);
