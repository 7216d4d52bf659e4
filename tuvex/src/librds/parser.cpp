/*
 * Entry point for received groups: updates the statistics, takes the fields common to all types,
 * then hands the group to the parser for its type. Types without a parser of their own, and 3B, go
 * on to the RT+ check, so a registration for a type handled in the switch has no effect there.
 */
#include "librds/parser.h"

#include "librds/group0.h"
#include "librds/group1.h"
#include "librds/group10.h"
#include "librds/group14.h"
#include "librds/group2.h"
#include "librds/group3.h"
#include "librds/group4.h"
#include "librds/librds.h"
#include "librds/utils.h"

namespace {

// Group counts by type and the block errors of the last groups.
void count(librds_stats_t* stats, const librds_group_t* group, const librds_error_t* errors) {
  // With block B uncorrectable the type is unreliable, so the group counts only towards the total.
  if (errors->b < 3) stats->groups[librds_group_get_group(group)][librds_group_get_flag(group)]++;
  stats->total++;
  uint8_t corrected = 0, lost = 0;
  const uint8_t levels[4] = {errors->a, errors->b, errors->c, errors->d};
  for (uint8_t e : levels) {
    if (e >= 3)
      lost++;
    else if (e > 0)
      corrected++;
  }
  // Once the window is full, the slot about to be overwritten is the oldest; its counts leave the
  // sums first, keeping them equal to the window's contents.
  if (stats->window_len == LIBRDS_STATS_WINDOW) {
    uint8_t old = stats->window[stats->window_pos];
    stats->corrected -= old & 0x0F;
    stats->lost -= old >> 4;
  } else {
    stats->window_len++;
  }
  // Corrected blocks in the low four bits, lost in the high: one corrected and two lost give 0x21.
  // Each is at most 4, so both fit.
  stats->window[stats->window_pos] = static_cast<uint8_t>(corrected | lost << 4);
  stats->window_pos = static_cast<uint8_t>((stats->window_pos + 1) % LIBRDS_STATS_WINDOW);
  stats->corrected += corrected;
  stats->lost += lost;
}

}  // namespace

void librds_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  count(&rds->ext.stats, group, errors);
  librds_group_parse(rds, group, errors);
  // Type and version are read from block B whatever its error level.
  uint8_t type = librds_group_get_group(group);
  switch (type) {
    case 0:
      librds_group0_parse(rds, group, errors);
      return;
    case 1:
      librds_group1_parse(rds, group, errors);
      return;
    case 2:
      librds_group2_parse(rds, group, errors);
      return;
    case 3:
      if (librds_group_get_flag(group) == 0) {
        librds_group3_parse(rds, group, errors);
        return;
      }
      break;
    case 4:
      librds_group4_parse(rds, group, errors);
      return;
    case 10:
      librds_group10_parse(rds, group, errors);
      return;
    case 14:
      librds_group14_parse(rds, group, errors);
      return;
    default:
      break;
  }
  // The group an application registered for RT+ (an ODA group such as 12A).
  const librds_rtplus_t* rtplus = &rds->ext.rtplus;
  // Same layout as the registered value, type then version bit: 12A is 24, 12B is 25.
  if (rtplus->registered && rtplus->group == ((type << 1) | librds_group_get_flag(group)))
    librds_rtplus_parse(rds, group, errors);
}

int librds_parse_string(librds_t* rds, const char* text) {
  librds_group_t group;
  librds_error_t errors;
  // On failure the decoder is left untouched, statistics included.
  if (!librds_utils_convert(text, &group, &errors)) return 0;
  librds_parse(rds, &group, &errors);
  return 1;
}
