#pragma once
// The fictional stations on the simulated band: where they are, how strong,
// from which direction, and what their RDS carries.

#include <string>
#include <vector>

inline constexpr int SIM_FREQ_MIN = 100;     // kHz
inline constexpr int SIM_FREQ_MAX = 500000;  // kHz, leaves room for antenna offsets
inline constexpr int SIM_FM_MIN = 30000;     // below: AM bands
inline constexpr size_t SIM_STATIONS_MAX = 1000;

struct sim_station_t {
  std::string name;    // for messages only
  int freq = 0;        // kHz
  double level = 50;   // dBf, from the best direction
  double bearing = 0;  // degrees clockwise from where the antenna starts
  bool stereo = false;
  int pilot = 68;  // stereo pilot injection, tenths of kHz

  // RDS; pi < 0 means the station sends none.
  int pi = -1;
  std::string ps;      // up to 8 characters, UTF-8
  std::string rt[2];   // RadioText for A/B flag 0 and 1; up to 64 (32 with version B)
  std::string ptyn;    // programme type name, up to 8; empty = not sent
  int pty = 0;
  bool tp = false;
  bool ta = false;
  bool ms = true;
  int ecc = -1;             // -1 = not sent
  std::vector<int> af;      // kHz, 87600 to 107900 in 100 kHz steps
  bool version_b = false;   // PS over 0B and RadioText over 2B
};

std::vector<sim_station_t> sim_stations_builtin();

// A key file with one group per station (keys in the --help text). On failure
// returns false and a message naming the file, the group and the key.
bool sim_stations_parse(const char* data, size_t length, const char* source,
                        std::vector<sim_station_t>* stations, std::string* error);
bool sim_stations_load(const char* path, std::vector<sim_station_t>* stations, std::string* error);
