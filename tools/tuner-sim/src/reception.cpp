/*
 * Works out what the tuner measures from a station list by adding powers on a linear scale and
 * turning the sum back into dB. For each station, sim_receive takes its level, gains and antenna
 * pattern, then the share that passes the filter, and adds that to the noise floor. Stations near
 * the tuned frequency compete to be the wanted one and the losers feed cci, while those further
 * off feed aci. Nothing is kept between calls, so equal arguments give equal results.
 */
#include "reception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

// The order is shared with the columns of bandwidth_table, so both must change together; -1 has to
// stay last because the bandwidth lookup stops before it.
const int sim_filters[SIM_FILTER_COUNT] = {15, 14, 13, 12, 11, 10, 9,  8,  7,  6,
                                           5,  4,  3,  29, 2,  28, 1,  26, 0,  24,
                                           23, 22, 21, 20, 19, 18, 17, 16, 31, -1};

namespace {

// Row 0 is FM and row 1 AM. Filter 29, at index 13, gives 95000 Hz in FM and 11800 Hz in AM.
constexpr int bandwidth_table[2][SIM_FILTER_COUNT] = {
    {309000, 298000, 281000, 263000, 246000, 229000, 211000, 194000, 177000, 159000,
     142000, 125000, 108000, 95000,  90000,  83000,  73000,  63000,  55000,  48000,
     42000,  36000,  32000,  27000,  24000,  20000,  17000,  15000,  9000,   -1},
    {38600, 37300, 35100, 32900, 30800, 28600, 26400, 24300, 22100, 19900,
     17800, 15600, 13500, 11800, 11300, 10400, 9100,  7900,  6900,  6000,
     5200,  4600,  3900,  3400,  2900,  2500,  2200,  1900,  1100,  0}};

constexpr int auto_bandwidth[2] = {180000, 9100};

// Occupied bandwidth of a station, Hz.
double station_width(const sim_station_t& s) { return s.freq >= SIM_FM_MIN ? 180000 : 9000; }

// Filter response in dB at offset Hz from the centre: flat inside, then
// 40 dB per half bandwidth down to -80 dB.
double filter_db(double offset, double bandwidth) {
  // With a bandwidth of 100000 Hz, an offset of 75000 gives -20 dB and the floor is reached at
  // 150000.
  double half = bandwidth / 2;
  double x = std::fabs(offset);
  if (x <= half) return 0;
  return -std::min(80.0, 40.0 * (x - half) / half);
}

// Share of a station's power that passes the filter, dB.
double passed_db(double detune, double width, double bandwidth) {
  // Averages the response at the middles of 16 equal slices, as if the power were spread evenly.
  // The -80 dB floor keeps the sum above zero for the logarithm.
  constexpr int samples = 16;
  double sum = 0;
  for (int i = 0; i < samples; i++) {
    double x = detune - width / 2 + width * (i + 0.5) / samples;
    sum += std::pow(10.0, filter_db(x, bandwidth) / 10);
  }
  return 10 * std::log10(sum / samples);
}

double power(double db) { return std::pow(10.0, db / 10); }

}  // namespace

bool sim_filter_valid(int filter) {
  return std::find(sim_filters, sim_filters + SIM_FILTER_COUNT, filter) != sim_filters + SIM_FILTER_COUNT;
}

int sim_filter_bandwidth(int filter, int mode) {
  int m = mode == 1 ? 1 : 0;
  for (int i = 0; i < SIM_FILTER_COUNT - 1; i++) {
    if (sim_filters[i] == filter) return bandwidth_table[m][i];
  }
  return auto_bandwidth[m];
}

double sim_pattern_gain_db(double angle, double front_to_back_db) {
  // k makes the amplitude at the back equal r: 20 dB gives r = 0.1 and k = 0.818, so (1 - k) / (1
  // + k) is 0.1 again.
  double r = std::pow(10.0, -std::max(0.0, front_to_back_db) / 20);
  double k = (1 - r) / (1 + r);
  double g = (1 + k * std::cos(angle * std::numbers::pi / 180)) / (1 + k);
  return 20 * std::log10(std::max(g, 1e-6));
}

sim_reception_t sim_receive(const std::vector<sim_station_t>& stations, const sim_rx_t& rx) {
  sim_reception_t out;
  double bandwidth = rx.bandwidth > 0 ? rx.bandwidth : auto_bandwidth[rx.mode == 1];
  double gain = (rx.rfgain ? 6.0 : 0.0) + (rx.ifgain ? 3.0 : 0.0);
  // The noise floor grows with the bandwidth; RF gain raises it less than the signals.
  double noise = rx.mode == 1 ? 15 + 10 * std::log10(bandwidth / 9000)
                              : 5 + 10 * std::log10(bandwidth / 100000);
  noise += (rx.rfgain ? 4.0 : 0.0) + (rx.ifgain ? 3.0 : 0.0);

  double total = power(noise);
  double best = -1e9, others = 0, adjacent = -1e9;
  for (size_t i = 0; i < stations.size(); i++) {
    const sim_station_t& s = stations[i];
    double detune = (static_cast<double>(s.freq) - rx.freq) * 1000;  // Hz
    double width = station_width(s);
    if (std::fabs(detune) > 4 * bandwidth + width) continue;  // far away: nothing passes
    double arriving = s.level + gain + sim_pattern_gain_db(rx.azimuth - s.bearing, rx.front_to_back_db);
    double passed = arriving + passed_db(detune, width, bandwidth);
    total += power(passed);
    if (std::fabs(detune) < width / 4) {
      if (passed > best) {
        // A stronger station pushes the former best into the interference sum; on a tie the
        // earlier one stays.
        if (out.station >= 0) others += power(best);
        best = passed;
        out.station = static_cast<int>(i);
      } else {
        others += power(passed);
      }
    } else {
      adjacent = std::max(adjacent, arriving);
    }
  }
  out.level = 10 * std::log10(total);
  double wanted = noise;
  if (out.station >= 0) {
    const sim_station_t& s = stations[out.station];
    out.station_level = best;
    out.stereo = rx.mode == 0 && s.freq >= SIM_FM_MIN && s.stereo && best >= 25;
    // The root turns a power ratio into an amplitude ratio, so interference 20 dB weaker gives 10
    // percent.
    out.cci = static_cast<int>(std::min(100.0, 100 * std::sqrt(others / power(best))));
    wanted = best;
  }
  if (adjacent > -1e8) {
    // Equal levels give 50, and 20 dB either way reaches 0 or 100; without a station the noise
    // floor is the reference.
    out.aci = static_cast<int>(std::clamp(50 + 2.5 * (adjacent - wanted), 0.0, 100.0));
  }
  return out;
}
