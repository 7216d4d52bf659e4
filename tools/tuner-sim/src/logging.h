#pragma once
// Diagnostics on standard error, shown with -v (level 1: commands, replies and
// link events; level 2: also the signal, RDS and scan stream).

#include <atomic>
#include <string>
#include <string_view>

extern std::atomic<int> sim_log_level;

void sim_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line as it may be shown on a terminal: control and non-ASCII bytes
// escaped, cut after max bytes.
std::string sim_log_escape(std::string_view line, size_t max = 200);
