#include "librds/group1.h"

#include "librds/librds.h"

void librds_group1_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  // ECC only from a clean 1A group of variant 0.
  if (librds_group_get_flag(group) != 0 || errors->b != 0 || errors->c != 0 ||
      librds_group1a_get_variant(group) != 0)
    return;
  uint8_t ecc = librds_group1a0_get_ecc(group);
  if (ecc != rds->ecc) {
    rds->ecc = ecc;
    if (rds->callback_ecc) rds->callback_ecc(ecc, rds->user_data);
  }
}
