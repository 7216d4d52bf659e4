#pragma once
// The frequency scheduler.

#include <gtk/gtk.h>

// The main window's scheduler toggle: starts when stopped, stops when running.
void scheduler_toggle(GtkToggleButton* button);
// Stops when running (before the list is replaced).
void scheduler_stop();
