#pragma once
// The volume and squelch scale buttons of the header row.

#include <gtk/gtk.h>

GtkWidget* volume_init(int value);
GtkWidget* squelch_init(int value);

// Tooltip texts for the buttons' current values ("Volume: 58%",
// "Squelch: stereo"); the caller frees them.
char* volume_tooltip_text(GtkScaleButton* button);
char* squelch_tooltip_text(GtkScaleButton* button);

// The value as the texts and commands use it: halves away from zero.
int audio_round(double value);
