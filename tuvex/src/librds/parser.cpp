#include "librds/parser.h"

#include "librds/group0.h"
#include "librds/group1.h"
#include "librds/group2.h"
#include "librds/librds.h"
#include "librds/utils.h"

void librds_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  librds_group_parse(rds, group, errors);
  // Type and version are read from block B whatever its error level.
  switch (librds_group_get_group(group)) {
    case 0: librds_group0_parse(rds, group, errors); break;
    case 1: librds_group1_parse(rds, group, errors); break;
    case 2: librds_group2_parse(rds, group, errors); break;
    default: break;
  }
}

int librds_parse_string(librds_t* rds, const char* text) {
  librds_group_t group;
  librds_error_t errors;
  if (!librds_utils_convert(text, &group, &errors))
    return 0;
  librds_parse(rds, &group, &errors);
  return 1;
}
