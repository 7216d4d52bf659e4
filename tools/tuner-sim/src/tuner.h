#pragma once
// The simulated tuner: its state, its answer to every command line, and the
// timed stream it sends (signal samples, RDS groups, scans, rotator phases,
// events). Time is given by the caller in simulated microseconds, so tests
// can drive it without waiting; all output goes through one callback.

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "config.h"
#include "rds-encoder.h"
#include "reception.h"
#include "stations.h"

inline constexpr int SIM_TO_ALL = -1;
// A scan reply must fit the client's 9999-byte line: 700 intervals.
inline constexpr int SIM_SCAN_MAX_POINTS = 701;
inline constexpr double SIM_RDS_MIN_LEVEL = 12;  // dBf below which no group is decoded

enum sim_line_kind_t {
  SIM_LINE_REPLY,   // state, echoes, events
  SIM_LINE_STREAM,  // S, P, R and U lines
};

// client: the one to send to, or SIM_TO_ALL for every client that has started.
typedef void (*sim_emit_t)(void* user, int client, sim_line_kind_t kind, std::string_view line);

enum sim_command_t {
  SIM_COMMAND_IGNORED,  // unknown, malformed, or not allowed for this client
  SIM_COMMAND_DONE,
  SIM_COMMAND_START,  // "x": the client now receives the stream
  SIM_COMMAND_END,    // "X": the client is leaving
};

struct sim_scan_t {
  // Parameters as last set by Sa, Sb, Sc, Sf and Sz.
  int start = 87500, end = 108000, step = 100, filter = -1, antenna = 0;
  // The scan in progress.
  bool running = false;
  bool continuous = false;
  int first = 0, spacing = 0, count = 0, pass_filter = -1, pass_antenna = 0;
  int64_t due = 0;  // when the current pass is reported
};

struct sim_tuner_t {
  const sim_config_t* conf = nullptr;
  std::vector<sim_station_t> stations;
  std::mt19937 rng;
  sim_emit_t emit = nullptr;
  void* user = nullptr;

  int mode = 0;      // 0 FM, 1 AM
  int freq = 87500;  // raw, as reported: includes the antenna's offset
  int last_freq[2] = {87500, 999};
  int filter = -1;
  int deemphasis = 0;
  int agc = 2;
  int gain = 0;  // RF x 10 + IF
  int volume = 100;
  int squelch = 0;
  int antenna = 0;
  int daa = 0;
  int interval = 66;  // ms
  bool fast = false;
  bool forced_mono = false;

  int rotator = 0;  // 0 stopped, 1 clockwise, 2 counter-clockwise
  bool rotator_waiting = false;
  int64_t rotator_due = 0;
  double azimuth = 0;
  int64_t azimuth_time = 0;

  sim_scan_t scan;

  int64_t now = 0;
  int64_t next_signal = 0;
  int64_t next_group = 0;
  int64_t next_event = 0;

  int station = -1;  // whose RDS is being received
  sim_rds_encoder_t rds;
  size_t replay_pos = 0;  // next group of the recording (conf->replay)
};

void sim_tuner_init(sim_tuner_t* tuner, const sim_config_t* conf,
                    std::vector<sim_station_t> stations, sim_emit_t emit, void* user, int64_t now);

// One command line from a client (without its line feed). Only full users
// change the tuner; guests may start, end and ask for the pilot.
sim_command_t sim_tuner_command(sim_tuner_t* tuner, int client, bool full, std::string_view line);

// Sends everything that falls due up to `now`, in time order.
void sim_tuner_advance(sim_tuner_t* tuner, int64_t now);
// Moves the clock to `now` without sending what fell due meanwhile (after the
// process was stopped, say), so that it does not arrive as one burst.
void sim_tuner_skip(sim_tuner_t* tuner, int64_t now);
// When the next timed line is due.
int64_t sim_tuner_next_due(const sim_tuner_t* tuner);

void sim_tuner_event(sim_tuner_t* tuner);
void sim_tuner_stop_scan(sim_tuner_t* tuner);

// Current receiving conditions (for the signal sample, without noise).
sim_rx_t sim_tuner_rx(const sim_tuner_t* tuner);
int sim_tuner_offset(const sim_tuner_t* tuner, int antenna);
