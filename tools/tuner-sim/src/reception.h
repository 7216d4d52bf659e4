#pragma once
// The reception model: what level the tuner measures for a set of stations at
// a tuned frequency, through a filter, with the gains and a rotating
// directional antenna. Noise-free; the tuner adds the noise.

#include <vector>

#include "stations.h"

// Filter numbers the tuner knows, widest first; -1 is its automatic choice.
inline constexpr int SIM_FILTER_COUNT = 30;
extern const int sim_filters[SIM_FILTER_COUNT];

bool sim_filter_valid(int filter);
// Bandwidth in Hz of a filter in a mode (0 FM, 1 AM); the automatic filter
// gets the bandwidth the tuner would settle on.
int sim_filter_bandwidth(int filter, int mode);

// Gain of the rotating antenna in dB (0 at the front, -front_to_back at the back)
// for a station at `angle` degrees off where it points: a cardioid-like pattern.
double sim_pattern_gain_db(double angle, double front_to_back_db);

struct sim_rx_t {
  int mode = 0;         // 0 FM, 1 AM
  int freq = 0;         // kHz at the antenna (raw frequency minus the antenna's offset)
  int bandwidth = 0;    // Hz
  bool rfgain = false;
  bool ifgain = false;
  double azimuth = 0;   // where the antenna points, degrees
  double front_to_back_db = 20;
};

struct sim_reception_t {
  double level = 0;     // dBf, everything that passes the filter plus the noise floor
  int station = -1;     // the station tuned to (strongest in the channel), -1 none
  double station_level = 0;  // its own share
  bool stereo = false;       // its pilot is detected
  int cci = 0;               // percent
  int aci = 0;               // percent
};

sim_reception_t sim_receive(const std::vector<sim_station_t>& stations, const sim_rx_t& rx);
