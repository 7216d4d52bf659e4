#pragma once
// What the pattern window tells assistive technologies: names of its
// icon-only buttons and a live description of the polar plot.

#include "pattern-ui.h"

void pattern_ui_accessible_init(pattern_ui_t* ui);
// The plot's description: the selected pattern and where its peak points.
char* pattern_ui_accessible_plot(pattern_ui_t* ui);
