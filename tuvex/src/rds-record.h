#pragma once
// Recording of the received RDS groups as RDS Spy logs: one file per station
// visit, every group in arrival order. Groups are kept in memory and written
// from a one-second timer, so the handlers never wait for the disk.

#include <glib.h>

#include <cstdint>

bool rds_record_active();
// Starts recording; the next group opens a file for the tuned station.
void rds_record_start();
// Writes out what is buffered and closes the file.
void rds_record_stop();
// The same at program end, when the window is gone: a failure goes to stderr.
void rds_record_shutdown();

// One group as received: blocks A to D and their error levels (0-3).
void rds_record_group(const uint16_t blocks[4], const uint8_t levels[4]);
// The displayed frequency now; a change closes the station visit's file.
void rds_record_tuned(int freq);

// Writes the buffered lines now (the timer does so every second). False when
// the write failed; the recording has then ended.
bool rds_record_flush();

// The station visit's file, made or still to be made; null before the first.
const char* rds_record_path();
// The file being written, or the last one made; null before the first. What
// the window names: a file that could not be made never is.
const char* rds_record_made_path();
// Recording, and the station visit's file is made (the first second of a
// visit has only groups in memory).
bool rds_record_writing();

// The lines of a log: the header for a recording started at time_us, one
// group received at time_us (microseconds since the epoch).
void rds_record_format_header(GString* out, gint64 time_us, bool utc);
void rds_record_format_group(GString* out, const uint16_t blocks[4], const uint8_t levels[4],
                             gint64 time_us, bool utc);

// Told when recording starts, stops or opens a file.
extern void (*rds_record_changed_hook)();
// The clock of the time stamps (tests set their own).
extern gint64 (*rds_record_clock)();
