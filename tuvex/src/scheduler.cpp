#include "scheduler.h"

// The scheduler is not built yet: the toggle starts nothing.
void scheduler_toggle(GtkToggleButton*) {}
void scheduler_stop() {}
