#pragma once
// The figures antennas are compared by, measured on a pattern's curve as the plot draws it
// (after rotation, mirroring, averaging and interpolation): where the main lobe points, how
// wide it is, how much it rejects from behind and its strongest side lobe.

#include <cstdio>

#include "pattern-signal.h"
#include "pattern.h"

// Bearings are degrees, 0 <= b < 360, 0 at the front (the top of the plot), clockwise.
// Levels are dB. A figure that the pattern does not have is NaN.
struct pattern_figures_t {
  double bearing;            // main lobe: the highest point of the curve, the middle of a flat top
  double level;              // curve value there
  double beamwidth;          // degrees between the half-power (-3 dB) crossings either side of it
  double beam_left;          // bearing of the crossing counter-clockwise of the main lobe
  double beam_right;         // bearing of the crossing clockwise of it
  double front_to_back;      // main lobe against the direction opposite it
  double front_to_rear;      // main lobe against the strongest direction within 60° of that
  double side_lobe;          // strongest local maximum outside the main lobe, relative to it
  double side_lobe_bearing;  // where that lies
  double noise;              // level noise of the shown samples (a standard deviation), dB
  int smoothing;             // samples the figures were averaged over, 1 when not smoothed
};

// A lobe outside the main lobe counts only when it rises this much above the nulls that
// separate it from its neighbours, so ripple on a flank is no lobe of its own.
constexpr double pattern_figures_lobe_rise = 1.0;

// A curve whose samples scatter more than this (dB, a standard deviation, measured on the
// shown samples) is measured on a smoothed copy that brings it down to about quiet.
constexpr double pattern_figures_noisy = 0.15;
constexpr double pattern_figures_quiet = 0.1;

// Figures of a signal; every figure is NaN for a signal without samples. A crossing (and so
// the beamwidth) is NaN when the curve stays within 3 dB of the main lobe for half a turn on
// that side. Builds the signal's interpolation cache, hence not const.
pattern_figures_t pattern_figures(pattern_signal_t* s);

// Two lines for the window, "Main lobe 12.0°  Beamwidth 64.3°  Side lobe -12.3 dB at 140.0°"
// and "Front-to-back 18.2 dB  Front-to-rear 15.1 dB"; "" without samples. Bearings as
// -180..180 when full_angle is false. New text.
char* pattern_figures_format_readout(const pattern_figures_t* f, bool full_angle);
// Tab-separated table with a header line and one line per pattern of the project, hidden
// ones too; absent figures read "-". New text.
char* pattern_figures_table(pattern_t* p);

// Machine-readable rows for the command line. The CSV header and the JSON array's brackets
// are written by the begin and end calls; source names the file the pattern came from and
// index is its place there (from 1).
enum { PATTERN_FIGURES_CSV = 0, PATTERN_FIGURES_JSON = 1 };
void pattern_figures_write_begin(FILE* out, int format);
void pattern_figures_write_row(FILE* out, int format, bool first, const char* source, int index,
                               pattern_data_t* data);
void pattern_figures_write_end(FILE* out, int format);
