/*
 * Decodes group type 0: the TA and MS flags, alternative frequencies and two PS characters per
 * group. Flags and frequencies need an error-free block B, while the characters have their own
 * thresholds, so one group may update the name and nothing else.
 */
#include "librds/group0.h"

#include "librds/librds.h"

namespace {

// Reports a code only when librds_af_add returns non-zero for it.
inline void offer_af(librds_t* rds, uint8_t code) {
  if (librds_af_add(rds->af, code) && rds->callback_af) rds->callback_af(code, rds->user_data);
}

}  // namespace

void librds_group0_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  if (errors->b == 0) {
    uint8_t ta = librds_group0_get_ta(group);
    if (ta != rds->ta) {
      rds->ta = ta;
      if (rds->callback_ta) rds->callback_ta(ta, rds->user_data);
    }
    uint8_t ms = librds_group0_get_ms(group);
    if (ms != rds->ms) {
      rds->ms = ms;
      if (rds->callback_ms) rds->callback_ms(ms, rds->user_data);
    }
    // In 0B block C repeats the PI.
    if (librds_group_get_flag(group) == 0 && errors->c == 0) {
      offer_af(rds, librds_group0_get_af1(group));
      offer_af(rds, librds_group0_get_af2(group));
    }
  }

  // The PS is also taken from damaged groups within the thresholds.
  if (errors->b > rds->correction[LIBRDS_TEXT_PS][LIBRDS_CORRECTION_INFO] ||
      errors->d > rds->correction[LIBRDS_TEXT_PS][LIBRDS_CORRECTION_DATA])
    return;
  const uint8_t chars[2] = {static_cast<uint8_t>(group->d >> 8),
                            static_cast<uint8_t>(group->d & 0xFF)};
  // Two characters per segment: segment 3 starts at position 6 and block D fills 6 and 7.
  uint8_t pos = 2 * librds_group0_get_ps_pos(group);
  if (librds_string_update(&rds->ps, chars, errors->b, errors->d, pos,
                           rds->progressive[LIBRDS_TEXT_PS], true) &&
      rds->callback_ps)
    rds->callback_ps(&rds->ps, rds->user_data);
}
