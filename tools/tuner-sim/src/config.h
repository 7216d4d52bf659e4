#pragma once
// Settings of one simulator run, filled from the command line and the
// environment. Times are in simulated time unless the name says "real".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "replay.h"

inline constexpr int SIM_ANTENNAS = 4;

struct sim_config_t {
  bool show_version = false;  // --version: print it and stop

  // Links.
  bool tcp = true;
  std::string listen = "127.0.0.1";
  int port = 7373;  // 0 picks a free port
  int max_clients = 16;
  double login_timeout_real_s = 10.0;
  bool serial = false;
  std::string link;  // stable symlink to the pseudo-terminal; empty = none

  // Access. An empty full password never gives full access: it lets clients
  // that log in with the empty password in as guests.
  bool password_set = false;
  std::string password;
  bool guest_password_set = false;
  std::string guest_password;

  // Timing.
  double speed = 1.0;            // simulated seconds per real second
  int sampling_ms = 66;          // default signal sampling interval
  double rotator_turn_s = 60.0;  // one full turn
  int rotator_wait_ms = 1500;    // queued phase before the rotator moves
  double scan_point_ms = 10.0;   // time the tuner spends on one scan point
  double event_interval_s = 0;   // "!" every so often; 0 = only on SIGUSR1

  // Reception.
  std::string station_file;  // empty = built-in stations
  int initial_freq = 87500;
  double noise_db = 0.4;                   // standard deviation of the level noise
  double rds_error_rate = 0.01;            // block error probability on a strong signal
  double front_to_back_db = 20.0;          // of the rotating antenna
  double azimuth = 0.0;                    // where the antenna points at start, degrees
  std::array<int, SIM_ANTENNAS> offset{};  // frequency offset per antenna input, kHz
  bool legacy_rds = false;                 // 14-character R lines
  std::string replay_file;                 // a recorded RDS session; empty = none
  std::vector<sim_replay_group_t> replay;  // its groups, loaded at start
  bool seed_set = false;
  uint32_t seed = 0;

  int verbose = 0;
  bool stop_with_parent = false;  // end when the process that started it ends
};
