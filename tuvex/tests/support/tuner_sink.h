#pragma once
// Test sinks for the tuner's line parser and reader thread: each posted
// value is written down as one short text ("freq 87500", "signal 45.5 1",
// "rds_new 0123...", "disconnect") and released, so tests compare lists.

#include <glib.h>

#include <string>
#include <vector>

#include "tuner.h"

// Name of a tuner message handler ("freq", "signal", ...), or "?".
const char* tuner_handler_name(GSourceFunc handler);

// Describes a posted value and releases what it owns (signal record, RDS
// text, scan). The thread object of "disconnect" is left alone.
std::string tuner_describe_post(GSourceFunc handler, gpointer data);

// Writes every post down at once, on the posting thread.
struct tuner_recorder_t {
  std::vector<std::string> posts;
  tuner_sink_t sink();
};

// Queues every post on the main loop as the production sink does, and
// writes it down there when it runs. The disconnect's thread object is kept
// (not freed) until the queue is destroyed, so tests can still use it.
struct tuner_loop_recorder_t {
  std::vector<std::string> posts;   // main loop only
  tuner_thread_t* ended = nullptr;  // set when the disconnect has run
  tuner_sink_t sink();
  ~tuner_loop_recorder_t();
};

// Pumps the default main context until done() holds or timeout_ms passed.
// Returns done().
template <typename F>
bool main_loop_pump_until(F done, int timeout_ms) {
  const gint64 end = g_get_monotonic_time() + (gint64)timeout_ms * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}
