#pragma once
// What the main window tells assistive technologies: names of its icon-only
// buttons, and live descriptions of the graph and the indicators that speak
// only through colour.

#include <gtk/gtk.h>

// Called once the main window is built.
void ui_accessible_init();

// Descriptions as a screen reader reads them; the caller frees them.
char* ui_accessible_graph();
char* ui_accessible_stereo();
char* ui_accessible_rds();
char* ui_accessible_pi();
// The TP, TA and MS flags (which: 0, 1, 2), "not received" while unknown.
char* ui_accessible_flag(int which);
