#pragma once
// RDS group encoder: turns a station's programme data into the stream of
// groups a broadcast encoder sends, and a block error model that damages
// groups the way a receiver reports them (two error bits per block).

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "stations.h"

inline constexpr double SIM_RDS_GROUP_US = 104.0 / 1187.5 * 1e6;  // 87.58 ms, 11.4 groups/s

struct sim_rds_group_t {
  uint16_t block[4];  // A, B, C, D
};

// Per block: 0 clean, 1 and 2 corrected (data may still be wrong), 3 lost.
struct sim_rds_errors_t {
  uint8_t level[4];
};

struct sim_rds_encoder_t {
  uint16_t pi = 0;
  uint8_t pty = 0;
  bool tp = false, ta = false, ms = false, stereo = false, version_b = false;
  int ecc = -1;
  uint8_t ps[8] = {};
  uint8_t rt[2][64] = {};
  uint8_t rt_segments[2] = {};  // 0 = no text for that flag
  uint8_t ptyn[8] = {};
  bool has_ptyn = false;
  uint8_t af[25] = {};
  uint8_t af_count = 0;

  // Position in the schedule.
  unsigned slot = 0;
  unsigned ps_segment = 0;
  unsigned af_pair = 0;
  unsigned rt_segment = 0;
  unsigned rt_passes = 0;
  uint8_t rt_flag = 0;
  unsigned other = 0;
  unsigned ecc_count = 0;
  unsigned ptyn_segment = 0;
  unsigned fast_segment = 0;
};

// The RDS basic character set: the byte for a Unicode code point, '?' when
// the set has no such character.
uint8_t sim_rds_char(uint32_t code_point);
// Encodes UTF-8 text into at most capacity bytes; returns the bytes used.
size_t sim_rds_encode_text(std::string_view utf8, uint8_t* out, size_t capacity);
// AF code of a frequency in kHz (1 to 204), 0 when it has none.
uint8_t sim_rds_af_code(int freq);

void sim_rds_encoder_init(sim_rds_encoder_t* encoder, const sim_station_t* station);
// The next group of the station's schedule. unix_time feeds the clock-time group.
sim_rds_group_t sim_rds_encoder_next(sim_rds_encoder_t* encoder, int64_t unix_time);

// Damages each block with probability rate: sets its level and changes its
// data (always at least one bit, so a damaged block never reads as clean).
sim_rds_errors_t sim_rds_damage(sim_rds_group_t* group, double rate, std::mt19937* rng);

// The R line payload: 18 characters (A B C D and the error byte, A in bits
// 7-6), or the 14-character legacy form (B C D; B in bits 1-0, C 3-2, D 5-4).
std::string sim_rds_format(const sim_rds_group_t& group, const sim_rds_errors_t& errors,
                           bool legacy);
// The P line payload: four hex digits and one '?' per error level of block A.
std::string sim_rds_format_pi(uint16_t pi, uint8_t level);
