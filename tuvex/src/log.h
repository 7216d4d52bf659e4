#pragma once
// The plain-text RDS log: one file per station visit, one time-stamped line
// per new PI, PS, radiotext, PTY, ECC and AF. Lines reach the disk within a
// second (a timer flushes), and a folder removed or replaced under the open
// file is noticed then: the log goes on by its path, or says it cannot.

#include <cstdint>

void log_pi(int pi, int err_level);
void log_ps(const char* ps, int has_errors);
// index: 0 or 1 for radiotext line 1 or 2.
void log_rt(int index, const char* text);
void log_pty(const char* pty);
void log_ecc(const char* country, uint8_t ecc);
void log_af(const char* af);
// Closes the current file; the next item opens a new one.
void log_cleanup();
// What the status bar shows now is a failure of its own (the group
// recording's): the log's failure message does not cover it while it shows.
void log_keep_status();

// The directory the log goes to: log_dir, or "tuvex/logs" in the user's data
// directory when that is empty. The caller frees it.
char* log_directory();

// A new copy of text with every space replaced by "_"; the caller frees it.
char* replace_spaces(const char* text);
