#pragma once
// Drawing of the scan window's plot on any cairo context: the level scale
// with its grid, the spectra, the marks, the tuned frequency and the read-out
// of the point under the pointer. Knows nothing of widgets.

#include <cairo.h>
#include <glib.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct tuner_scan_t;

struct scan_plot_t {
  int width;
  int height;
  const tuner_scan_t* data;
  const tuner_scan_t* peak;  // may be null
  const tuner_scan_t* hold;  // may be null
  const GList* marks;        // GINT_TO_POINTER kHz, ascending
  bool relative;
  bool show_tuned;
  int tuned;  // kHz, drawn when show_tuned
  int hover;  // point index of the read-out, -1 for none
  // Station names (PS) by frequency in kHz, written over their marks.
  const std::vector<std::pair<int, std::string>>* names = nullptr;
};

// What a drawing laid out, for those who check it.
struct scan_plot_out_t {
  bool drawn = false;  // more than the background
  double low = 0, high = 0;
  std::vector<std::pair<double, double>> scale;   // (y, value) of each labelled grid line
  std::vector<std::pair<double, double>> labels;  // occupied label intervals
  int mark_lines = 0;
  bool readout = false;
  double box_x = 0, box_y = 0, box_w = 0, box_h = 0;  // the read-out's backdrop
  double readout_x = 0, readout_y = 0;                // the circle's centre
  double text_x = 0, text_width = 0;                  // the read-out's text
  int names = 0;                                      // station names written
};

// The plot rectangle: x from SCAN_LEFT to width - SCAN_RIGHT, y from
// SCAN_TOP to height - SCAN_BOTTOM.
inline constexpr int SCAN_LEFT = 30;
inline constexpr int SCAN_RIGHT = 20;
inline constexpr int SCAN_TOP = 8;
inline constexpr int SCAN_BOTTOM = 17;

void scan_plot(cairo_t* cr, const scan_plot_t& plot, scan_plot_out_t* out = nullptr);

// The ends of the level scale in the displayed unit; never equal.
void scan_plot_scale(const scan_plot_t& plot, double* low, double* high);

// A frequency in MHz with "%.3f", trailing zeros removed down to one decimal.
void scan_freq_text(int freq, char* text, size_t size);
