#include "librds/group14.h"

#include "librds/librds.h"

namespace {

librds_eon_t* existing(librds_extended_t* ext, uint16_t pi) {
  for (uint8_t i = 0; i < ext->eon_count; i++)
    if (ext->eon[i].pi == pi) return &ext->eon[i];
  return nullptr;
}

// The record of the other network with this PI, made when there is room.
librds_eon_t* network(librds_extended_t* ext, uint16_t pi) {
  if (librds_eon_t* on = existing(ext, pi)) return on;
  if (ext->eon_count == LIBRDS_EON_MAX) return nullptr;
  librds_eon_t* on = &ext->eon[ext->eon_count++];
  on->pi = pi;
  on->tp = on->ta = on->pty = LIBRDS_UNKNOWN;
  librds_string_init(&on->ps, LIBRDS_PS_LENGTH);
  librds_string_clear(&on->ps);
  librds_af_clear(on->af);
  return on;
}

inline bool set(uint8_t* field, uint8_t value) {
  if (*field == value) return false;
  *field = value;
  return true;
}

}  // namespace

void librds_group14_parse(librds_t* rds, const librds_group_t* group,
                          const librds_error_t* errors) {
  // Block D names the other network and block B what block C holds: both exact.
  if (errors->b != 0 || errors->d != 0) return;
  // Only what a record keeps makes one: linkage (variant 12) and the
  // broadcasters' variants name the tuned station itself as often as not.
  const bool kept = librds_group_get_flag(group) == 1 || librds_group14a_get_variant(group) <= 4 ||
                    librds_group14a_get_variant(group) == 13;
  librds_eon_t* on = kept ? network(&rds->ext, group->d) : existing(&rds->ext, group->d);
  if (!on) return;
  bool changed = set(&on->tp, librds_group14_get_tp_on(group));

  if (librds_group_get_flag(group) == 1) {
    // 14B: the other network's TA switching.
    uint8_t ta = librds_group14b_get_ta_on(group);
    if (set(&on->ta, ta)) {
      changed = true;
      if (rds->callback_eon_ta) rds->callback_eon_ta(on->pi, ta, rds->user_data);
    }
  } else {
    uint8_t variant = librds_group14a_get_variant(group);
    if (variant <= 3) {
      // Two PS characters, with the PS thresholds and error levels.
      if (errors->c <= rds->correction[LIBRDS_TEXT_PS][LIBRDS_CORRECTION_DATA]) {
        const uint8_t chars[2] = {static_cast<uint8_t>(group->c >> 8),
                                  static_cast<uint8_t>(group->c)};
        if (librds_string_update(&on->ps, chars, 0, errors->c, 2 * variant,
                                 rds->progressive[LIBRDS_TEXT_PS], true))
          changed = true;
      }
    } else if (variant == 4 && errors->c == 0) {
      // AF method A: codes outside 1-204 (the count, fillers) are not frequencies.
      if (librds_af_add(on->af, static_cast<uint8_t>(group->c >> 8))) changed = true;
      if (librds_af_add(on->af, static_cast<uint8_t>(group->c))) changed = true;
    } else if (variant == 13 && errors->c == 0) {
      changed |= set(&on->pty, static_cast<uint8_t>(group->c >> 11));
      changed |= set(&on->ta, group->c & 1);
    }
  }
  if (changed && rds->callback_eon) rds->callback_eon(on, rds->user_data);
}
