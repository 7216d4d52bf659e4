#pragma once
// The link to lobeplot: streams signal levels into a pattern measurement.

void lobeplot_push(float level);

#include <gtk/gtk.h>

// The main window's pattern button: starts lobeplot or a measurement.
void lobeplot_toggle(GtkToggleButton* button);
