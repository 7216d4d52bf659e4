/*
 * Collects RadioText in two buffers, one per A/B flag value. The flag picks the buffer and is
 * checked against rt_flag before characters are written; then blocks C and D, or D alone in
 * version B, add two characters each where the RadioText thresholds allow.
 */
#include "librds/group2.h"

#include "librds/librds.h"

namespace {

// Splits a block into two characters, high byte first; true when the string update returns
// non-zero.
inline bool take(librds_string_t* rt, uint16_t block, uint8_t info, uint8_t data, uint8_t pos,
                 bool progressive) {
  const uint8_t chars[2] = {static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block & 0xFF)};
  return librds_string_update(rt, chars, info, data, pos, progressive, true) != 0;
}

}  // namespace

void librds_group2_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  uint8_t flag = librds_group2_get_rt_flag(group);
  uint8_t seg = librds_group2_get_rt_pos(group);
  librds_string_t* rt = &rds->rt[flag];
  bool changed = false;

  if (errors->b == 0) {
    // A new flag starts a new text in its own buffer; the other keeps its text.
    if (rds->rt_flag != -1 && rds->rt_flag != flag && librds_string_get_available(rt)) {
      librds_string_clear(rt);
      changed = true;
    }
    // Only an error-free block B sets rt_flag; until one arrives, a damaged group within the
    // thresholds may write to either buffer.
    rds->rt_flag = static_cast<int8_t>(flag);
  } else if (rds->rt_flag != -1 && rds->rt_flag != flag) {
    // A damaged B whose flag disagrees with the text being received.
    return;
  }

  uint8_t info_max = rds->correction[LIBRDS_TEXT_RT][LIBRDS_CORRECTION_INFO];
  uint8_t data_max = rds->correction[LIBRDS_TEXT_RT][LIBRDS_CORRECTION_DATA];
  bool progressive = rds->progressive[LIBRDS_TEXT_RT];
  if (errors->b <= info_max) {
    if (librds_group_get_flag(group) == 0) {
      // Four characters per segment: segment 15 covers positions 60 to 63.
      if (errors->c <= data_max && take(rt, group->c, errors->b, errors->c, 4 * seg, progressive))
        changed = true;
      if (errors->d <= data_max &&
          take(rt, group->d, errors->b, errors->d, 4 * seg + 2, progressive))
        changed = true;
    } else {
      // Two characters per segment: segment 15 covers positions 30 and 31.
      if (errors->d <= data_max && take(rt, group->d, errors->b, errors->d, 2 * seg, progressive))
        changed = true;
    }
  }

  if (changed && rds->callback_rt) rds->callback_rt(rt, flag, rds->user_data);
}
