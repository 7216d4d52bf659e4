#pragma once
// The station survey: tunes each frequency of a list in turn, stays until the
// DX log has heard the station there (PI twice and the whole PS) or a time
// runs out, and returns to where it started. Progress and results go to
// whoever fills in the hooks; tuning goes through the tuner commands.

#include <glib.h>

#include <string>
#include <vector>

enum class survey_outcome { found, silent, timed_out };

struct survey_result_t {
  int freq;
  int pi;          // -1 when none was heard
  std::string ps;  // the complete PS, or empty
  survey_outcome outcome;
};

struct survey_summary_t {
  int found, silent, timed_out;
  bool stopped;  // ended before the last frequency
};

struct survey_hooks_t {
  // Before frequency index (0-based) of count is tuned.
  void (*progress)(int index, int count, int freq);
  void (*result)(const survey_result_t& result);
  void (*finished)(const survey_summary_t& summary);
  // Something else tunes now (a scan, the scheduler): the survey gives way
  // and stays where that put the tuner.
  bool (*busy)();
  // The outside world, replaceable by tests.
  void (*tune)(int freq);
  int (*tuned)();
  gint64 (*now_ms)();
};
extern survey_hooks_t survey_hooks;

// How often the survey looks at what was heard.
inline constexpr guint SURVEY_POLL_MS = 100;

// Starts on freqs (ascending) with timeout_s seconds per station; false when
// one runs already or the list is empty.
bool survey_start(const std::vector<int>& freqs, int timeout_s);
// Ends a running survey as if it had run out of frequencies, but stopped.
void survey_stop();
bool survey_running();
// The results of the running or the last survey, in the order tuned.
const std::vector<survey_result_t>& survey_results();
