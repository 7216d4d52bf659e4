// The station survey over a made-up band: what each kind of station gives,
// where it ends up and what stopping does.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dxlog.h"
#include "survey.h"

namespace {

// What tuning to a frequency brings: nothing, a PI only, or PI and PS.
struct sim_station {
  // Every entry has a PI; a silent frequency is one that is missing from the band.
  int pi;
  const char* ps;  // null: the PS never completes
};
std::map<int, sim_station> band;
int tuned_freq;
std::vector<int> tunes;
// Not reset between tests, as the survey only needs time to pass: at 500 ms a look, a wait of 8
// seconds is over after about 16 looks.
gint64 clock_ms;
std::vector<std::string> progress;
std::vector<survey_summary_t> summaries;

void fake_tune(int freq) {
  tuned_freq = freq;
  tunes.push_back(freq);
  // The log must know the new frequency before the PI and PS come in. All of it happens inside the
  // tuning call, so a station's data is there by the survey's first look.
  dxlog_tune(freq);
  auto it = band.find(freq);
  if (it == band.end()) return;
  dxlog_pi(it->second.pi, 0);
  dxlog_pi(it->second.pi, 0);
  if (it->second.ps) dxlog_ps(it->second.ps, true);
}
int fake_tuned() { return tuned_freq; }
// Every look at the clock is half a second later.
gint64 fake_now() { return clock_ms += 500; }
void on_progress(int index, int count, int freq) {
  progress.push_back(std::to_string(index + 1) + "/" + std::to_string(count) + " " +
                     std::to_string(freq));
}
void on_finished(const survey_summary_t& s) { summaries.push_back(s); }

// Runs the survey with its tuner and clock replaced through survey_hooks. The hooks are plain
// functions, so what they record sits in the globals above, and SetUp clears it for each test.
class Survey : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = survey_hooks;
    // Filled by position. The two hooks left null are ones these tests don't need.
    survey_hooks = {on_progress, nullptr, on_finished, nullptr, fake_tune, fake_tuned, fake_now};
    band = {
        {87500, {0x6A01, "SIM ONE "}}, {93400, {0x6A03, nullptr}}, {101100, {0x6A04, "SIM ROCK"}}};
    // Where the survey starts from and must return to; it is not in the band.
    tuned_freq = 90000;
    dxlog_tune(tuned_freq);
    tunes.clear();
    progress.clear();
    summaries.clear();
  }
  void TearDown() override {
    // Stops before the hooks are put back, because a stopped survey tunes back through them. One
    // test does end with its survey still running.
    survey_stop();
    survey_hooks = saved;
    dxlog_tune(0);
  }
  static void run_until_finished() {
    while (summaries.empty()) g_main_context_iteration(nullptr, TRUE);
  }
  survey_hooks_t saved;
};

TEST_F(Survey, EachStationGivesItsOutcomeAndTheTunerReturns) {
  ASSERT_TRUE(survey_start({87500, 93400, 97000, 101100}, 8));
  run_until_finished();
  const auto& r = survey_results();
  ASSERT_EQ(r.size(), 4u);
  // A station that timed out keeps the PI it gave but has an empty PS; a silent one has PI -1.
  const struct {
    int freq, pi;
    const char* ps;
    survey_outcome outcome;
  } want[] = {{87500, 0x6A01, "SIM ONE ", survey_outcome::found},
              {93400, 0x6A03, "", survey_outcome::timed_out},
              {97000, -1, "", survey_outcome::silent},
              {101100, 0x6A04, "SIM ROCK", survey_outcome::found}};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(want[i].freq);
    EXPECT_EQ(r[i].freq, want[i].freq);
    EXPECT_EQ(r[i].pi, want[i].pi);
    EXPECT_EQ(r[i].ps, want[i].ps);
    EXPECT_EQ(r[i].outcome, want[i].outcome);
  }
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].found, 2);
  EXPECT_EQ(summaries[0].silent, 1);
  EXPECT_EQ(summaries[0].timed_out, 1);
  EXPECT_FALSE(summaries[0].stopped);
  EXPECT_EQ(tuned_freq, 90000);
  // The fifth tuning is the way back, which isn't reported as progress.
  EXPECT_EQ(tunes, (std::vector<int>{87500, 93400, 97000, 101100, 90000}));
  EXPECT_EQ(progress,
            (std::vector<std::string>{"1/4 87500", "2/4 93400", "3/4 97000", "4/4 101100"}));
  EXPECT_FALSE(survey_running());
}

TEST_F(Survey, StoppingReturnsAtOnceWithWhatWasFound) {
  ASSERT_TRUE(survey_start({87500, 97000, 101100}, 60));
  // The first is found on the first look; the second would wait a minute.
  while (survey_results().empty()) g_main_context_iteration(nullptr, TRUE);
  // The survey is still waiting on 97000 here. That station gets no result, so only the first one
  // is counted.
  survey_stop();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_TRUE(summaries[0].stopped);
  EXPECT_EQ(summaries[0].found, 1);
  EXPECT_EQ(survey_results().size(), 1u);
  EXPECT_EQ(tuned_freq, 90000);
  EXPECT_FALSE(survey_running());
}

TEST_F(Survey, OneAtATimeAndNeverOnNothing) {
  EXPECT_FALSE(survey_start({}, 8));
  ASSERT_TRUE(survey_start({97000}, 8));
  EXPECT_FALSE(survey_start({87500}, 8));
  // The first tuning happens within survey_start, before the main loop has run, and the refused
  // start left no trace.
  EXPECT_EQ(tunes, std::vector<int>{97000});
}

}  // namespace
