#include "lobeplot.h"

// lobeplot is not started from here yet, so no measurement can be running.
void lobeplot_push(float) {}
void lobeplot_toggle(GtkToggleButton*) {}
