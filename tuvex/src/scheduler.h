#pragma once
// The frequency scheduler: steps through the configured frequencies, staying
// on each for its own number of seconds, until it is stopped.

#include <gtk/gtk.h>

// The main window's scheduler toggle: starts when stopped, stops when running.
void scheduler_toggle(GtkToggleButton* button);
// Stops when running (before the list is replaced).
void scheduler_stop();
bool scheduler_is_running();
// Sets the toggle without running its handler.
void scheduler_toggle_button(gboolean active);
// How scheduler_toggle_button shows the scheduler running or stopped: set by
// the window, which keeps its toggle in step; unset, nothing is shown.
extern void (*scheduler_state_hook)(bool running);

// Milliseconds per second of dwell (tests shorten it).
extern guint scheduler_second_ms;
