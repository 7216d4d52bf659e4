#include "rdsspy.h"

// The RDS Spy server is not built yet: with no client there is nothing to send.
void rdsspy_send(const uint16_t[4], uint8_t) {}
void rdsspy_reset() {}
bool rdsspy_is_up() { return false; }
void rdsspy_stop() {}
void rdsspy_toggle() {}
