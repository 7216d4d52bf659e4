/*
 * Steps through a list of frequencies: survey_start tunes the first and starts a timer, and each
 * poll compares the DX log with the tuner until it can record an outcome and move on. The state
 * lives in run, which is null when idle, and a survey ends through finish. The tuner, the clock
 * and the listeners are reached through survey_hooks.
 */
#include "survey.h"

#include "dxlog.h"
#include "tuner.h"
#include "ui-tuner-set.h"

namespace {

gint64 monotonic_ms() { return g_get_monotonic_time() / 1000; }

struct run_t {
  std::vector<int> freqs;
  size_t index = 0;
  gint64 timeout_ms = 0;
  gint64 since = 0;  // when the current frequency was tuned
  int start_freq = 0;
  bool moved = false;  // a tuning was sent; its echo may still be on the way
  guint timer = 0;
  survey_summary_t summary{};
};

run_t* run;
std::vector<survey_result_t> results;

void tune_current() {
  run->since = survey_hooks.now_ms();
  const int freq = run->freqs[run->index];
  if (survey_hooks.progress) survey_hooks.progress((int)run->index, (int)run->freqs.size(), freq);
  if (survey_hooks.tuned() != freq) {
    survey_hooks.tune(freq);
    run->moved = true;
  }
}

// go_back: return to the start; not when something else has tuned since.
void finish(bool stopped, bool go_back = true) {
  // poll sets timer to 0 before calling here, since it ends its own source by returning
  // G_SOURCE_REMOVE.
  if (run->timer) g_source_remove(run->timer);
  const int start = run->start_freq;
  const bool moved = run->moved;
  survey_summary_t summary = run->summary;
  summary.stopped = stopped;
  // Freed before the hooks below run, so a finished hook may start another survey.
  delete run;
  run = nullptr;
  // moved covers a stop right after tuning, when tuned may still report the start frequency.
  if (go_back && start > 0 && (moved || survey_hooks.tuned() != start)) survey_hooks.tune(start);
  if (survey_hooks.finished) survey_hooks.finished(summary);
}

void record(const dxlog_current_t& heard, survey_outcome outcome) {
  const int freq = run->freqs[run->index];
  survey_result_t r{freq, -1, "", outcome};
  if (heard.freq == freq && heard.pi >= 0) {
    r.pi = heard.pi;
    if (heard.ps_complete) r.ps = heard.ps;
  }
  if (outcome == survey_outcome::found)
    run->summary.found++;
  else if (outcome == survey_outcome::silent)
    run->summary.silent++;
  else
    run->summary.timed_out++;
  results.push_back(r);
  if (survey_hooks.result) survey_hooks.result(r);
}

gboolean poll(gpointer) {
  if (survey_hooks.busy && survey_hooks.busy()) {
    run->timer = 0;
    finish(true, false);
    return G_SOURCE_REMOVE;
  }
  const int freq = run->freqs[run->index];
  const dxlog_current_t heard = dxlog_current();
  // The log and the tuner must both be on this frequency, so that what was heard on the previous
  // one is not counted.
  const bool here = heard.freq == freq && survey_hooks.tuned() == freq;
  if (here && heard.logged && heard.ps_complete) {
    record(heard, survey_outcome::found);
  } else if (survey_hooks.now_ms() - run->since >= run->timeout_ms) {
    // Some RDS but not all of it is a station that ran out of time.
    record(heard, here && heard.pi >= 0 ? survey_outcome::timed_out : survey_outcome::silent);
  } else {
    return G_SOURCE_CONTINUE;
  }
  // With three entries, reaching index 3 ends the run.
  if (++run->index >= run->freqs.size()) {
    run->timer = 0;
    finish(false);
    return G_SOURCE_REMOVE;
  }
  tune_current();
  return G_SOURCE_CONTINUE;
}

}  // namespace

survey_hooks_t survey_hooks = {nullptr,        nullptr,     nullptr, nullptr, tuner_set_frequency,
                               tuner_get_freq, monotonic_ms};

bool survey_start(const std::vector<int>& freqs, int timeout_s) {
  if (run || freqs.empty()) return false;
  results.clear();
  run = new run_t;
  run->freqs = freqs;
  // Zero or a negative timeout becomes one second, 1000 ms.
  run->timeout_ms = (gint64)(timeout_s > 0 ? timeout_s : 1) * 1000;
  run->start_freq = survey_hooks.tuned();
  run->timer = g_timeout_add(SURVEY_POLL_MS, poll, nullptr);
  tune_current();
  return true;
}

void survey_stop() {
  if (run) finish(true);
}

bool survey_running() { return run != nullptr; }

// The next successful survey_start empties this vector, so copy what must outlive it.
const std::vector<survey_result_t>& survey_results() { return results; }
