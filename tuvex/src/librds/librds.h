#pragma once
// RDS decoder: takes one group at a time and keeps the decoded station data,
// reporting every change through the registered callbacks. One fixed-size
// object; nothing is allocated while groups are processed.

#include <cstdint>

#include "librds/af.h"
#include "librds/extended.h"
#include "librds/group.h"
#include "librds/parser.h"
#include "librds/string.h"
#include "librds/utils.h"

inline constexpr int LIBRDS_PS_LENGTH = 8;
inline constexpr int LIBRDS_RT_LENGTH = 64;

// Text kinds and correction kinds for the text settings.
enum {
  LIBRDS_TEXT_PS = 0,
  LIBRDS_TEXT_RT = 1,
};
enum {
  LIBRDS_CORRECTION_INFO = 0,  // block B (position)
  LIBRDS_CORRECTION_DATA = 1,  // character blocks
};
inline constexpr uint8_t LIBRDS_CORRECTION_MAX = 2;

// Unknown values after a clear.
inline constexpr uint32_t LIBRDS_PI_UNKNOWN = 0xFFFFFFFF;
inline constexpr uint8_t LIBRDS_UNKNOWN = 0xFF;  // tp, ta, ms, pty
inline constexpr uint16_t LIBRDS_ECC_UNKNOWN = 0xFFFF;

// Callbacks; user_data is what librds_set_user_data stored.
typedef void (*librds_callback_pi_t)(uint16_t pi, void* user_data);
typedef void (*librds_callback_pty_t)(uint8_t pty, void* user_data);
typedef void (*librds_callback_tp_t)(uint8_t tp, void* user_data);
typedef void (*librds_callback_ta_t)(uint8_t ta, void* user_data);
typedef void (*librds_callback_ms_t)(uint8_t ms, void* user_data);
typedef void (*librds_callback_ecc_t)(uint8_t ecc, void* user_data);
typedef void (*librds_callback_af_t)(uint8_t af, void* user_data);
typedef void (*librds_callback_ps_t)(const librds_string_t* ps, void* user_data);
typedef void (*librds_callback_rt_t)(const librds_string_t* rt, uint8_t flag, void* user_data);
typedef void (*librds_callback_ct_t)(const librds_ct_t* ct, void* user_data);
typedef void (*librds_callback_ptyn_t)(const librds_string_t* ptyn, void* user_data);
typedef void (*librds_callback_oda_t)(const librds_oda_t* list, uint8_t count, void* user_data);
typedef void (*librds_callback_rtplus_t)(const librds_rtplus_t* rtplus, void* user_data);
typedef void (*librds_callback_eon_t)(const librds_eon_t* network, void* user_data);
typedef void (*librds_callback_eon_ta_t)(uint16_t pi, uint8_t ta, void* user_data);

struct librds_t {
  uint32_t pi;
  uint8_t tp;
  uint8_t ta;
  uint8_t ms;
  uint8_t pty;
  uint16_t ecc;
  uint8_t af[LIBRDS_AF_SET_SIZE];
  librds_string_t ps;
  librds_string_t rt[2];

  uint8_t progressive[2];    // [text]
  uint8_t correction[2][2];  // [text][kind]

  void* user_data;
  librds_callback_pi_t callback_pi;
  librds_callback_pty_t callback_pty;
  librds_callback_tp_t callback_tp;
  librds_callback_ta_t callback_ta;
  librds_callback_ms_t callback_ms;
  librds_callback_ecc_t callback_ecc;
  librds_callback_af_t callback_af;
  librds_callback_ps_t callback_ps;
  librds_callback_rt_t callback_rt;

  int8_t rt_flag;  // A/B flag of the last RadioText group with a clean block B; -1 none

  librds_extended_t ext;
  librds_callback_ct_t callback_ct;
  librds_callback_ptyn_t callback_ptyn;
  librds_callback_oda_t callback_oda;
  librds_callback_rtplus_t callback_rtplus;
  librds_callback_eon_t callback_eon;
  librds_callback_eon_ta_t callback_eon_ta;
};

// Null when memory is exhausted. Release with librds_free.
librds_t* librds_new();
void librds_free(librds_t* rds);
// Initialises caller-provided memory: everything zeroed, then cleared.
void librds_init(librds_t* rds);
// Forgets all station data; keeps callbacks, user data and text settings.
void librds_clear(librds_t* rds);

// text: LIBRDS_TEXT_*, kind: LIBRDS_CORRECTION_*; levels above 2 are stored as 2.
void librds_set_text_correction(librds_t* rds, uint8_t text, uint8_t kind, uint8_t level);
uint8_t librds_get_text_correction(const librds_t* rds, uint8_t text, uint8_t kind);
void librds_set_text_progressive(librds_t* rds, uint8_t text, bool on);
bool librds_get_text_progressive(const librds_t* rds, uint8_t text);

uint32_t librds_get_pi(const librds_t* rds);
uint8_t librds_get_tp(const librds_t* rds);
uint8_t librds_get_ta(const librds_t* rds);
uint8_t librds_get_ms(const librds_t* rds);
uint8_t librds_get_pty(const librds_t* rds);
uint16_t librds_get_ecc(const librds_t* rds);
const uint8_t* librds_get_af(const librds_t* rds);  // LIBRDS_AF_SET_SIZE bytes
const librds_string_t* librds_get_ps(const librds_t* rds);
const librds_string_t* librds_get_rt(const librds_t* rds, uint8_t flag);
int8_t librds_get_rt_flag(const librds_t* rds);

void librds_set_user_data(librds_t* rds, void* user_data);
void librds_register_pi(librds_t* rds, librds_callback_pi_t callback);
void librds_register_pty(librds_t* rds, librds_callback_pty_t callback);
void librds_register_tp(librds_t* rds, librds_callback_tp_t callback);
void librds_register_ta(librds_t* rds, librds_callback_ta_t callback);
void librds_register_ms(librds_t* rds, librds_callback_ms_t callback);
void librds_register_ecc(librds_t* rds, librds_callback_ecc_t callback);
void librds_register_af(librds_t* rds, librds_callback_af_t callback);
void librds_register_ps(librds_t* rds, librds_callback_ps_t callback);
void librds_register_rt(librds_t* rds, librds_callback_rt_t callback);

// Beyond the basics. Each getter returns the decoder's own record.
const librds_ct_t* librds_get_ct(const librds_t* rds);  // mjd 0: none received
const librds_string_t* librds_get_ptyn(const librds_t* rds);
const librds_oda_t* librds_get_oda(const librds_t* rds, uint8_t* count);
const librds_rtplus_t* librds_get_rtplus(const librds_t* rds);
const librds_eon_t* librds_get_eon(const librds_t* rds, uint8_t* count);
const librds_stats_t* librds_get_stats(const librds_t* rds);
// Copies the RadioText characters that RT+ tags with this content type into
// out (max code points plus a terminating 0); 0 when the current RadioText has
// no such tag, or the tag reaches past the text received so far.
int librds_get_rtplus_text(const librds_t* rds, uint8_t type, uint16_t* out, int max);

void librds_register_ct(librds_t* rds, librds_callback_ct_t callback);
void librds_register_ptyn(librds_t* rds, librds_callback_ptyn_t callback);
void librds_register_oda(librds_t* rds, librds_callback_oda_t callback);
void librds_register_rtplus(librds_t* rds, librds_callback_rtplus_t callback);
void librds_register_eon(librds_t* rds, librds_callback_eon_t callback);
void librds_register_eon_ta(librds_t* rds, librds_callback_eon_ta_t callback);
