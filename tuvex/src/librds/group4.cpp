#include "librds/group4.h"

#include "librds/librds.h"

namespace {
// The first day the date conversion holds (1900-03-01).
constexpr uint32_t MJD_FIRST = 15079;
constexpr int OFFSET_MAX = 28;  // 14 hours
}  // namespace

void librds_group4_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  // A clock is only worth showing when every bit of it arrived as sent.
  if (librds_group_get_flag(group) != 0 || errors->b != 0 || errors->c != 0 || errors->d != 0)
    return;
  librds_ct_t ct = {};
  ct.mjd = librds_group4a_get_mjd(group);
  ct.hour = librds_group4a_get_hour(group);
  ct.minute = librds_group4a_get_minute(group);
  ct.offset = librds_group4a_get_offset(group);
  if (ct.mjd < MJD_FIRST || ct.hour > 23 || ct.minute > 59 || ct.offset > OFFSET_MAX ||
      ct.offset < -OFFSET_MAX)
    return;
  librds_mjd_to_date(ct.mjd, &ct.year, &ct.month, &ct.day);

  librds_ct_t* old = &rds->ext.ct;
  if (old->mjd == ct.mjd && old->hour == ct.hour && old->minute == ct.minute &&
      old->offset == ct.offset)
    return;
  *old = ct;
  if (rds->callback_ct) rds->callback_ct(old, rds->user_data);
}
