#pragma once
// Station data beyond the main window's fields: clock time (4A), programme
// type name (10A), open data applications (3A) with RadioText Plus, other
// networks (14A/14B), reception statistics. Fixed-size records inside the
// decoder object.

#include <cstdint>

#include "librds/af.h"
#include "librds/string.h"

inline constexpr int LIBRDS_PTYN_LENGTH = 8;
inline constexpr int LIBRDS_ODA_MAX = 8;
inline constexpr int LIBRDS_EON_MAX = 16;
inline constexpr int LIBRDS_RTPLUS_TYPES = 64;
inline constexpr int LIBRDS_STATS_WINDOW = 100;

inline constexpr uint16_t LIBRDS_AID_RTPLUS = 0x4BD7;

// Clock time and date as sent: the date and time are UTC, offset is the
// local time offset in half hours (negative west of Greenwich).
struct librds_ct_t {
  uint32_t mjd;  // 0 = no time received
  uint16_t year;
  uint8_t month, day, hour, minute;
  int8_t offset;
};

// One open data application registration.
struct librds_oda_t {
  uint8_t group;  // group type << 1 | version (0 = A, 1 = B); 0 = no group of its own
  uint16_t aid;
  uint16_t message;  // the 16 message bits of the registration (block C)
};

// A RadioText Plus tag: characters start .. start + length of the RadioText.
struct librds_rtplus_tag_t {
  uint8_t valid;
  uint8_t start;
  uint8_t length;  // characters after the first
};

struct librds_rtplus_t {
  uint8_t registered;  // an RT+ registration was received
  uint8_t group;       // its group type << 1 | version
  uint8_t cb;          // CB flag, server control bits and template of the registration
  uint8_t scb;
  uint8_t template_number;
  uint8_t item_toggle;  // 0xFF until an RT+ group arrived
  uint8_t item_running;
  librds_rtplus_tag_t tags[LIBRDS_RTPLUS_TYPES];  // by content type
};

// Another network, reported by the tuned station (EON).
struct librds_eon_t {
  uint16_t pi;
  uint8_t tp, ta, pty;  // 0xFF unknown
  librds_string_t ps;
  uint8_t af[LIBRDS_AF_SET_SIZE];
};

struct librds_stats_t {
  uint32_t groups[16][2];  // [type][version], groups with a usable block B
  uint32_t total;
  // The last LIBRDS_STATS_WINDOW groups: blocks corrected (levels 1-2) and lost (3).
  uint8_t window[LIBRDS_STATS_WINDOW];  // corrected | lost << 4
  uint8_t window_pos;
  uint8_t window_len;
  uint16_t corrected;
  uint16_t lost;
};

struct librds_extended_t {
  librds_ct_t ct;
  uint8_t ptyn_flag;  // 0xFF none yet
  librds_string_t ptyn;
  uint8_t oda_count;
  librds_oda_t oda[LIBRDS_ODA_MAX];
  librds_rtplus_t rtplus;
  uint8_t eon_count;
  librds_eon_t eon[LIBRDS_EON_MAX];
  librds_stats_t stats;
};

// Modified Julian Day to a calendar date (valid for 1900-03-01 .. 2100-02-28).
void librds_mjd_to_date(uint32_t mjd, uint16_t* year, uint8_t* month, uint8_t* day);

// RBDS call letters of a US station from its PI ("KAAA" .. "WZZZ"); false
// where the PI carries no call letters this rule can give. out: 5 bytes.
bool librds_rbds_call_letters(uint16_t pi, char* out);

// Name of a common open data application, or null.
const char* librds_oda_name(uint16_t aid);

// Name of an RT+ content type ("Item title"), or null for unknown ones.
const char* librds_rtplus_type_name(uint8_t type);
