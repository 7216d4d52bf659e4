#include "log.h"

#include <glib.h>

// The RDS log is not written yet; these entry points accept and drop the data.
void log_pi(int, int) {}
void log_ps(const char*, int) {}
void log_rt(int, const char*) {}
void log_pty(const char*) {}
void log_ecc(const char*, uint8_t) {}
void log_af(const char*) {}
void log_cleanup() {}

char* replace_spaces(const char* text) {
  char* copy = g_strdup(text);
  for (char* p = copy; *p; ++p)
    if (*p == ' ') *p = '_';
  return copy;
}
