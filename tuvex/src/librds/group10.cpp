/*
 * Assembles the programme type name from 10A groups, four characters at a time, in rds->ext.ptyn.
 * The A/B flag is settled first, because it decides whether the stored name is cleared or the
 * group dropped before characters are written.
 */
#include "librds/group10.h"

#include "librds/librds.h"

void librds_group10_parse(librds_t* rds, const librds_group_t* group,
                          const librds_error_t* errors) {
  if (librds_group_get_flag(group) != 0) return;
  librds_extended_t* ext = &rds->ext;
  bool changed = false;
  uint8_t flag = librds_group10a_get_flag(group);
  if (errors->b == 0) {
    // A new A/B flag announces a new name.
    if (ext->ptyn_flag != LIBRDS_UNKNOWN && ext->ptyn_flag != flag &&
        librds_string_get_available(&ext->ptyn)) {
      librds_string_clear(&ext->ptyn);
      changed = true;
    }
    // The first flag seen after a clear is only stored, as there is no earlier name to drop.
    ext->ptyn_flag = flag;
  } else if (ext->ptyn_flag != LIBRDS_UNKNOWN && ext->ptyn_flag != flag) {
    return;
  }

  // Characters as for the PS: the PS thresholds and progressive mode.
  uint8_t info_max = rds->correction[LIBRDS_TEXT_PS][LIBRDS_CORRECTION_INFO];
  uint8_t data_max = rds->correction[LIBRDS_TEXT_PS][LIBRDS_CORRECTION_DATA];
  bool progressive = rds->progressive[LIBRDS_TEXT_PS];
  if (errors->b <= info_max) {
    // Segment 1 gives position 4: block C fills 4 and 5, block D 6 and 7, and either may be
    // skipped alone.
    uint8_t pos = 4 * librds_group10a_get_segment(group);
    const uint8_t c[2] = {static_cast<uint8_t>(group->c >> 8), static_cast<uint8_t>(group->c)};
    const uint8_t d[2] = {static_cast<uint8_t>(group->d >> 8), static_cast<uint8_t>(group->d)};
    if (errors->c <= data_max &&
        librds_string_update(&ext->ptyn, c, errors->b, errors->c, pos, progressive, true))
      changed = true;
    if (errors->d <= data_max &&
        librds_string_update(&ext->ptyn, d, errors->b, errors->d, pos + 2, progressive, true))
      changed = true;
  }
  // One call covers the clearing and both blocks.
  if (changed && rds->callback_ptyn) rds->callback_ptyn(&ext->ptyn, rds->user_data);
}
