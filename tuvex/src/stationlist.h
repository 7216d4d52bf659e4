#pragma once
// The StationList link (SRCP over UDP): requests arrive on srcp_port, updates
// are queued by key and sent every 200 ms to port srcp_port - 1.

#include <cstdint>

void stationlist_freq(int khz);
void stationlist_rcvlevel(int level);
void stationlist_pi(int pi);
void stationlist_pty(int pty);
void stationlist_ecc(uint8_t ecc);
void stationlist_ps(const char* ps);
void stationlist_rt(int index, const char* text);
void stationlist_bw(int hz);
void stationlist_af(uint8_t code);
bool stationlist_is_up();
// How a bandwidth the list asks for reaches the window's bandwidth list (its
// index in the filter table); the list's "changed" handler then sends the
// command. Set by the window; unset, the request is dropped.
extern void (*stationlist_bw_hook)(int index);

// Opens the link (start-up with the srcp setting, settings dialog).
void stationlist_init();
void stationlist_stop();
