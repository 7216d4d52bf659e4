#pragma once
// The volume and squelch scale buttons of the header row.

#include <gtk/gtk.h>

GtkWidget* volume_init(int value);
GtkWidget* squelch_init(int value);

// The value as the texts and commands use it: halves away from zero.
int audio_round(double value);
