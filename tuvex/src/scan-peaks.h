#pragma once
// The stations a spectral scan shows: its local maxima that stand out of the
// noise floor. Pure functions, no toolkit.

#include <vector>

struct tuner_scan_point_t;

// Closest two peaks may be: 100 kHz on FM (30 MHz and up), 9 kHz below.
int scan_peaks_spacing(int freq);

// The scan's noise floor: the level that a fifth of its points stay under,
// so that a band full of stations still finds the gaps between them.
float scan_peaks_floor(const tuner_scan_point_t* points, int count);

// Frequencies (ascending) of the local maxima at least threshold dB above
// the noise floor and at least scan_peaks_spacing apart; where two are
// closer, the stronger stays. A flat top counts once, at its middle.
std::vector<int> scan_peaks(const tuner_scan_point_t* points, int count, double threshold);
