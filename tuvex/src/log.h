#pragma once
// The plain-text RDS log.

#include <cstdint>

void log_pi(int pi, int err_level);
void log_ps(const char* ps, int has_errors);
void log_rt(int index, const char* text);
void log_pty(const char* pty);
void log_ecc(const char* country, uint8_t ecc);
void log_af(const char* af);
void log_cleanup();

// A new copy of text with every space replaced by "_"; the caller frees it.
char* replace_spaces(const char* text);
