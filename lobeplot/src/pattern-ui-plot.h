#pragma once
// The mouse on the plot: the focus marker, turning a pattern by dragging and the read-out.

#include <gtk/gtk.h>

#include "pattern-ui.h"

// Angle of a pointer position on a plot of the given size: 0 up, growing clockwise, 0..360.
double pattern_ui_plot_angle(int size, double x, double y);
// Sample under an angle for a turn of count samples.
int pattern_ui_plot_sample(double angle, int count);
// Whether the position lies on the plot's circle (with a small allowance).
bool pattern_ui_plot_on_plot(int size, double x, double y);

gboolean pattern_ui_plot_motion(GtkWidget* widget, GdkEventMotion* event, pattern_ui_t* ui);
gboolean pattern_ui_plot_click(GtkWidget* widget, GdkEventButton* event, pattern_ui_t* ui);
gboolean pattern_ui_plot_leave(GtkWidget* widget, GdkEventCrossing* event, pattern_ui_t* ui);
