/*
 * Creates, resets, configures and reads the decoder object that the group parsers fill. An object
 * must pass through librds_init before use, which librds_new does itself; settings and callbacks
 * come after that, since initialising wipes them. Getters for texts, lists and records return
 * pointers into the object, so their contents change as groups are parsed and the pointers end
 * with librds_free. Registering a callback replaces the earlier one, and null turns that report
 * off because the parsers test the pointer before calling.
 */
#include "librds/librds.h"

#include <cstdlib>
#include <cstring>

librds_t* librds_new() {
  auto* rds = static_cast<librds_t*>(std::calloc(1, sizeof(librds_t)));
  if (rds) librds_init(rds);
  return rds;
}

void librds_free(librds_t* rds) { std::free(rds); }

void librds_init(librds_t* rds) {
  // Also zeroes the correction thresholds and progressive flags, so at first PS and RadioText take
  // characters from error-free blocks only.
  std::memset(rds, 0, sizeof(*rds));
  librds_string_init(&rds->ps, LIBRDS_PS_LENGTH);
  librds_string_init(&rds->rt[0], LIBRDS_RT_LENGTH);
  librds_string_init(&rds->rt[1], LIBRDS_RT_LENGTH);
  librds_string_init(&rds->ext.ptyn, LIBRDS_PTYN_LENGTH);
  // Runs last: the strings have their lengths by now, and zero would otherwise pass for a received
  // PI, TP or PTY.
  librds_clear(rds);
}

// Calls no callbacks, so a caller showing station data has to reset its own display.
void librds_clear(librds_t* rds) {
  rds->pi = LIBRDS_PI_UNKNOWN;
  rds->tp = LIBRDS_UNKNOWN;
  rds->ta = LIBRDS_UNKNOWN;
  rds->ms = LIBRDS_UNKNOWN;
  rds->pty = LIBRDS_UNKNOWN;
  rds->ecc = LIBRDS_ECC_UNKNOWN;
  librds_af_clear(rds->af);
  librds_string_clear(&rds->ps);
  librds_string_clear(&rds->rt[0]);
  librds_string_clear(&rds->rt[1]);
  rds->rt_flag = -1;

  librds_extended_t* ext = &rds->ext;
  // Leaves mjd at 0, which differs from every day group 4 accepts, so the first valid clock is
  // reported.
  ext->ct = {};
  ext->ptyn_flag = LIBRDS_UNKNOWN;
  librds_string_clear(&ext->ptyn);
  // Old entries stay in the array but lie beyond the count; a slot is filled afresh when it is
  // taken again.
  ext->oda_count = 0;
  // Also drops the RT+ registration, so tag groups are ignored until a new 3A group registers the
  // application.
  ext->rtplus = {};
  ext->rtplus.item_toggle = LIBRDS_UNKNOWN;
  ext->rtplus.item_running = LIBRDS_UNKNOWN;
  ext->eon_count = 0;
  ext->stats = {};
}

void librds_set_text_correction(librds_t* rds, uint8_t text, uint8_t kind, uint8_t level) {
  if (text > LIBRDS_TEXT_RT || kind > LIBRDS_CORRECTION_DATA) return;
  // Capped at 2 so that an uncorrectable block, level 3, stays above the threshold: a request for
  // 3 is stored as 2.
  rds->correction[text][kind] = level > LIBRDS_CORRECTION_MAX ? LIBRDS_CORRECTION_MAX : level;
}

uint8_t librds_get_text_correction(const librds_t* rds, uint8_t text, uint8_t kind) {
  if (text > LIBRDS_TEXT_RT || kind > LIBRDS_CORRECTION_DATA) return 0;
  return rds->correction[text][kind];
}

void librds_set_text_progressive(librds_t* rds, uint8_t text, bool on) {
  if (text <= LIBRDS_TEXT_RT) rds->progressive[text] = on ? 1 : 0;
}

bool librds_get_text_progressive(const librds_t* rds, uint8_t text) {
  return text <= LIBRDS_TEXT_RT && rds->progressive[text];
}

uint32_t librds_get_pi(const librds_t* rds) { return rds->pi; }
uint8_t librds_get_tp(const librds_t* rds) { return rds->tp; }
uint8_t librds_get_ta(const librds_t* rds) { return rds->ta; }
uint8_t librds_get_ms(const librds_t* rds) { return rds->ms; }
uint8_t librds_get_pty(const librds_t* rds) { return rds->pty; }
uint16_t librds_get_ecc(const librds_t* rds) { return rds->ecc; }
const uint8_t* librds_get_af(const librds_t* rds) { return rds->af; }
const librds_string_t* librds_get_ps(const librds_t* rds) { return &rds->ps; }
const librds_string_t* librds_get_rt(const librds_t* rds, uint8_t flag) {
  // Any non-zero flag selects the second buffer.
  return &rds->rt[flag ? 1 : 0];
}
int8_t librds_get_rt_flag(const librds_t* rds) { return rds->rt_flag; }

void librds_set_user_data(librds_t* rds, void* user_data) { rds->user_data = user_data; }
void librds_register_pi(librds_t* rds, librds_callback_pi_t cb) { rds->callback_pi = cb; }
void librds_register_pty(librds_t* rds, librds_callback_pty_t cb) { rds->callback_pty = cb; }
void librds_register_tp(librds_t* rds, librds_callback_tp_t cb) { rds->callback_tp = cb; }
void librds_register_ta(librds_t* rds, librds_callback_ta_t cb) { rds->callback_ta = cb; }
void librds_register_ms(librds_t* rds, librds_callback_ms_t cb) { rds->callback_ms = cb; }
void librds_register_ecc(librds_t* rds, librds_callback_ecc_t cb) { rds->callback_ecc = cb; }
void librds_register_af(librds_t* rds, librds_callback_af_t cb) { rds->callback_af = cb; }
void librds_register_ps(librds_t* rds, librds_callback_ps_t cb) { rds->callback_ps = cb; }
void librds_register_rt(librds_t* rds, librds_callback_rt_t cb) { rds->callback_rt = cb; }

const librds_ct_t* librds_get_ct(const librds_t* rds) { return &rds->ext.ct; }
const librds_string_t* librds_get_ptyn(const librds_t* rds) { return &rds->ext.ptyn; }
// count is written without a test and must not be null; only that many entries of the returned
// array are valid.
const librds_oda_t* librds_get_oda(const librds_t* rds, uint8_t* count) {
  *count = rds->ext.oda_count;
  return rds->ext.oda;
}
const librds_rtplus_t* librds_get_rtplus(const librds_t* rds) { return &rds->ext.rtplus; }
const librds_eon_t* librds_get_eon(const librds_t* rds, uint8_t* count) {
  *count = rds->ext.eon_count;
  return rds->ext.eon;
}
const librds_stats_t* librds_get_stats(const librds_t* rds) { return &rds->ext.stats; }

// Reads the tag from the text that rt_flag marks as current. max includes the terminating 0, so
// max 4 yields at most three characters.
int librds_get_rtplus_text(const librds_t* rds, uint8_t type, uint16_t* out, int max) {
  if (max <= 0) return 0;
  // Ends the output before the checks, so a return of 0 leaves an empty text whenever max is
  // positive.
  out[0] = 0;
  if (type >= LIBRDS_RTPLUS_TYPES || rds->rt_flag < 0) return 0;
  const librds_rtplus_tag_t* tag = &rds->ext.rtplus.tags[type];
  if (!tag->valid) return 0;
  const librds_string_t* rt = &rds->rt[rds->rt_flag];
  // length counts the characters after the first, so end is inclusive: start 5 and length 3 cover
  // positions 5 to 8, four characters.
  int end = tag->start + tag->length;
  if (end >= librds_string_get_length(rt)) return 0;
  // One position not yet received voids the whole tag, so a word with gaps is not returned.
  for (int i = tag->start; i <= end; i++)
    if (librds_string_get_errors(rt)[i] == LIBRDS_STRING_EMPTY) return 0;
  int n = 0;
  // A tag longer than the room in out is cut short, and the return value is the number copied.
  for (int i = tag->start; i <= end && n < max - 1; i++)
    out[n++] = librds_string_get_content(rt)[i];
  out[n] = 0;
  return n;
}

void librds_register_ct(librds_t* rds, librds_callback_ct_t cb) { rds->callback_ct = cb; }
void librds_register_ptyn(librds_t* rds, librds_callback_ptyn_t cb) { rds->callback_ptyn = cb; }
void librds_register_oda(librds_t* rds, librds_callback_oda_t cb) { rds->callback_oda = cb; }
void librds_register_rtplus(librds_t* rds, librds_callback_rtplus_t cb) {
  rds->callback_rtplus = cb;
}
void librds_register_eon(librds_t* rds, librds_callback_eon_t cb) { rds->callback_eon = cb; }
void librds_register_eon_ta(librds_t* rds, librds_callback_eon_ta_t cb) {
  rds->callback_eon_ta = cb;
}
