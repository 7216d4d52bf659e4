#pragma once
// The polar plot of a project: grid, dB rings, angle labels, curves, legend and read-out.

#include <cairo.h>

#include "pattern.h"

// Lengths of a plot of size E; every one derives from the size alone.
struct pattern_plot_geometry_t {
  double size;    // E
  double margin;  // m
  double centre;  // c, both coordinates
  double radius;  // R, the 0 dB circle
};

pattern_plot_geometry_t pattern_plot_geometry(int size);
// Radius of a level d dB relative to the reference, as a fraction of R: the ARRL scale for
// scale 0, else a linear scale spanning -scale dB with the levels below it at the centre.
double pattern_plot_radius(int scale, double d);
// Lowest ring level drawn on a scale.
int pattern_plot_lowest_ring(int scale);
// Whether a render file name asks for SVG: its last extension is ".svg" in any case.
bool pattern_plot_is_svg(const char* filename);

// The pattern pointed at and the display index under the pointer, for the focus marker and
// its read-out; none without a pattern or with index -1.
struct pattern_plot_focus_t {
  pattern_data_t* data;
  int index;
};
constexpr pattern_plot_focus_t pattern_plot_no_focus = {nullptr, -1};

// Draws the project at its size into the context: everything drawn comes from the
// arguments, so the window, Render and the command line share this one drawing.
void pattern_plot(cairo_t* cr, pattern_t* p, pattern_plot_focus_t focus = pattern_plot_no_focus);
// Renders the project into a PNG or SVG file by the name's extension; false on failure.
bool pattern_plot_to_file(const char* filename, pattern_t* p,
                          pattern_plot_focus_t focus = pattern_plot_no_focus);
