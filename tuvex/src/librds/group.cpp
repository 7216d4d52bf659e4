/*
 * Takes the PI from an error-free block A and PTY and TP from an error-free block B, storing a
 * changed value before its callback runs.
 */
#include "librds/group.h"

#include "librds/librds.h"

void librds_group_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors) {
  if (errors->a == 0) {
    uint16_t pi = librds_group_get_pi(group);
    // After a clear rds->pi is 0xFFFFFFFF, which no 16-bit PI equals.
    if (pi != rds->pi) {
      rds->pi = pi;
      if (rds->callback_pi) rds->callback_pi(pi, rds->user_data);
    }
  }

  if (errors->b == 0) {
    uint8_t pty = librds_group_get_pty(group);
    if (pty != rds->pty) {
      rds->pty = pty;
      if (rds->callback_pty) rds->callback_pty(pty, rds->user_data);
    }
    uint8_t tp = librds_group_get_tp(group);
    if (tp != rds->tp) {
      rds->tp = tp;
      if (rds->callback_tp) rds->callback_tp(tp, rds->user_data);
    }
  }
}
