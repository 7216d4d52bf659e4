#include "stationlist.h"

// The SRCP link is not built yet: with no peer there is nothing to queue.
void stationlist_freq(int) {}
void stationlist_rcvlevel(int) {}
void stationlist_pi(int) {}
void stationlist_pty(int) {}
void stationlist_ecc(uint8_t) {}
void stationlist_ps(const char*) {}
void stationlist_rt(int, const char*) {}
void stationlist_bw(int) {}
void stationlist_af(uint8_t) {}
bool stationlist_is_up() { return false; }
void stationlist_init() {}
void stationlist_stop() {}
