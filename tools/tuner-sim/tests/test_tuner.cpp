/*
 * Drives the simulated tuner in-process: command lines go in as text, and the reply and report
 * lines are captured and compared with the expected protocol text. The fixture owns the tuner, its
 * configuration, the capture and a clock that moves only when a test advances it, so ten simulated
 * seconds do not take ten real ones. Tests that change the configuration call start() again before
 * they go on. Helpers return the text of the lines alone, so tests that care about the addressee
 * read the capture directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/sim-test.h"
#include "tuner.h"

namespace {

using lines_t = std::vector<std::string>;

class Tuner : public testing::Test {
 protected:
  sim_config_t conf = sim_test_config();
  sim_tuner_t tuner;
  sim_capture_t out;
  // Simulated time in microseconds. It moves only in run(), and start() sets it back to zero.
  int64_t now = 0;

  void SetUp() override { start(); }

  // Initialises the same tuner again at time zero. The capture is emptied first, so a test can
  // count lines from here on.
  void start(std::vector<sim_station_t> stations = sim_stations_builtin()) {
    now = 0;
    out.lines.clear();
    sim_tuner_init(&tuner, &conf, std::move(stations), sim_capture_emit, &out, now);
  }

  // Drops whatever was captured before, so the result holds only what this command caused. The
  // clock stands still. With full false the sender is a guest.
  lines_t command(std::string_view line, bool full = true, int client = 1) {
    out.lines.clear();
    sim_tuner_command(&tuner, client, full, line);
    return out.take();
  }

  // Moves the clock in one jump; everything due in between has to come out of the single advance
  // call, for example about 151 signal lines for run(10.0) at 66 ms.
  lines_t run(double seconds) {
    now += static_cast<int64_t>(seconds * 1e6);
    sim_tuner_advance(&tuner, now);
    return out.take();
  }

  // The level of the next signal sample.
  double level() {
    // Up to 100 steps of 10 ms, one second in all. At the default 66 ms interval a sample turns up
    // within the first seven steps.
    for (int i = 0; i < 100; i++) {
      for (const std::string& l : run(0.01)) {
        // Skips the S and the flag letter; atof then stops at the comma, so "Ss45.25,0,1" gives
        // 45.25.
        if (l[0] == 'S') return atof(l.c_str() + 2);
      }
    }
    // ADD_FAILURE does not leave the function. NAN makes the comparison in the caller fail as
    // well.
    ADD_FAILURE() << "no signal sample";
    return NAN;
  }

  char flag_letter() {
    for (int i = 0; i < 100; i++) {
      for (const std::string& l : run(0.01)) {
        if (l[0] == 'S') return l[1];
      }
    }
    // No flag letter equals 0, so a missing sample fails the comparison in the caller.
    return 0;
  }
};

size_t count_prefix(const lines_t& lines, char c) {
  size_t n = 0;
  for (const std::string& l : lines) n += !l.empty() && l[0] == c;
  return n;
}

TEST_F(Tuner, StartSendsTheWholeStateThenOkToTheAskingClientOnly) {
  command("T93400");
  command("G10");
  // Called directly because command() would throw away the client number that each line was sent
  // to.
  sim_tuner_command(&tuner, 7, true, "x");
  lines_t expected = {"M0", "T93400", "A2", "D0", "F-1", "G10", "Y100", "Q0", "Z0", "V0", "I66", "OK"};
  ASSERT_EQ(out.lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(out.lines[i].text, expected[i]);
    EXPECT_EQ(out.lines[i].client, 7);
  }
}

TEST_F(Tuner, StartForAGuestHasNoOkAndShowsATurningRotator) {
  // The rotator is still waiting to turn, so the state carries C-2, with the minus sign, as its
  // last line.
  command("C2");
  EXPECT_EQ(command("x", false), (lines_t{"M0", "T87500", "A2", "D0", "F-1", "G00", "Y100", "Q0", "Z0",
                                          "V0", "I66", "C-2"}));
  EXPECT_EQ(sim_tuner_command(&tuner, 1, false, "x"), SIM_COMMAND_START);
  EXPECT_EQ(sim_tuner_command(&tuner, 1, false, "X"), SIM_COMMAND_END);
}

struct echo_case_t {
  const char* command;
  lines_t echo;
};

// Each entry runs on a freshly started tuner at 87500 in FM, so entries do not build on each
// other. Values out of range are treated in two ways: Y150 and V300 are cut to the maximum and
// echoed, while D3, Z4 and G5 are dropped without an echo.
const echo_case_t echo_cases[] = {
    {"T93400", {"T93400"}},
    {"T 93500", {"T93500"}},
    {"T93600\r", {"T93600"}},
    {"T999", {"M1", "T999"}},  // an AM frequency switches the mode
    {"T99", {}},
    {"T", {}},
    {"Tabc", {}},
    {"M1", {"M1", "T999"}},  // AM away from an FM frequency
    {"M0", {"M0"}},
    {"M2", {}},
    {"F15", {"F15"}},
    {"F31", {"F31"}},
    {"F-1", {"F-1"}},
    {"F25", {}},  // not a filter of the tuner
    {"D2", {"D2"}},
    {"D3", {}},
    {"A3", {"A3"}},
    {"A-1", {}},
    {"G11", {"G11"}},
    {"G01", {"G01"}},
    {"G10", {"G10"}},
    {"G5", {}},
    {"Y42", {"Y42"}},
    {"Y150", {"Y100"}},
    {"Q-1", {"Q-1"}},
    {"Q20", {"Q20"}},
    {"Z2", {"Z2"}},
    {"Z4", {}},
    {"V127", {"V127"}},
    {"V300", {"V127"}},
    {"I100,1", {"I100"}},
    {"I0,0", {"I66"}},  // 0 is the default interval
    {"C1", {"C-1"}},
    {"C0", {"C0"}},
    {"C3", {}},
    {"B1", {}},  // shown in the signal letter, not echoed
    {"Sa87500", {}},
    {"W12", {}},
    {"", {}},  // stop request without a scan
    {"OK", {}},
};

// GoogleTest finds this by argument lookup and uses it to name the case in a failure message,
// instead of dumping the bytes of the struct.
void PrintTo(const echo_case_t& c, std::ostream* os) { *os << '"' << c.command << '"'; }

class Echo : public Tuner, public testing::WithParamInterface<echo_case_t> {};

TEST_P(Echo, FullUserGetsTheEchoAtEveryClientGuestChangesNothing) {
  const echo_case_t& c = GetParam();
  // The guest's attempt comes first and must give no output at all; the same line from a full user
  // then has to give the echo.
  EXPECT_EQ(command(c.command, false), lines_t{});
  out.lines.clear();
  sim_tuner_command(&tuner, 3, true, c.command);
  lines_t got;
  for (const auto& l : out.lines) {
    EXPECT_EQ(l.client, SIM_TO_ALL) << l.text;
    got.push_back(l.text);
  }
  EXPECT_EQ(got, c.echo);
}

INSTANTIATE_TEST_SUITE_P(Commands, Echo, testing::ValuesIn(echo_cases));

TEST_F(Tuner, PilotIsAnsweredToTheAskerOnlyAndZeroForMono) {
  // Sent as a guest: asking for the pilot needs no full rights.
  sim_tuner_command(&tuner, 5, false, "N");
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].client, 5);
  EXPECT_EQ(out.lines[0].text, "N68");
  command("T89700");  // a mono station
  EXPECT_EQ(command("N"), lines_t{"N0"});
}

TEST_F(Tuner, ForcedMonoAndStereoShowInTheSignalLetter) {
  // The letter itself tells stereo (s) from mono (m), and its case tells whether mono is forced:
  // B1 turns it into a capital.
  struct {
    const char* freq;
    const char* mono;
    char letter;
  } cases[] = {{"T87500", "B0", 's'}, {"T87500", "B1", 'S'}, {"T89700", "B0", 'm'}, {"T89700", "B1", 'M'}};
  for (const auto& c : cases) {
    command(c.freq);
    command(c.mono);
    EXPECT_EQ(flag_letter(), c.letter) << c.freq << " " << c.mono;
  }
}

TEST_F(Tuner, SignalSamplesFollowTheIntervalAndGroupsTheRdsRate) {
  lines_t lines = run(10.0);
  // One line per 66 ms gives 151.5 in ten seconds.
  EXPECT_NEAR(static_cast<double>(count_prefix(lines, 'S')), 10000 / 66.0, 1);
  // RDS runs at 1187.5 bit/s and a group has 104 bits: about 11.4 groups a second, 114 in ten.
  EXPECT_NEAR(static_cast<double>(count_prefix(lines, 'R')), 10 * 1187.5 / 104, 1);
  // Every group comes right after the PI of its station.
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i][0] != 'R') continue;
    {
      // Guards the i - 1 below, which would wrap around if a group were the very first line.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(lines[i - 1], "P6A01");
      EXPECT_EQ(lines[i].substr(1, 4), "6A01");
      // The R, four blocks of four hex digits and two digits for the errors: 1 + 16 + 2.
      EXPECT_EQ(lines[i].size(), 19u);
    }
  }
  command("I200,0");
  EXPECT_NEAR(static_cast<double>(count_prefix(run(10.0), 'S')), 50, 1);
}

TEST_F(Tuner, SignalLineHasLevelCciAndAci) {
  // The level has exactly two decimals and may be negative; two whole numbers follow.
  std::regex form(R"(S[sSmM]-?\d+\.\d\d,\d+,\d+)");
  for (const std::string& l : run(1.0)) {
    if (l[0] != 'S') continue;
    EXPECT_TRUE(std::regex_match(l, form)) << l;
  }
}

TEST_F(Tuner, OffStationGivesNoiseAndNoRds) {
  command("T88000");
  lines_t lines = run(3.0);
  // Three seconds at 66 ms give about 45 samples.
  EXPECT_GT(count_prefix(lines, 'S'), 40u);
  EXPECT_EQ(count_prefix(lines, 'R'), 0u);
  EXPECT_EQ(count_prefix(lines, 'P'), 0u);
  EXPECT_LT(level(), 15);
}

TEST_F(Tuner, AmHasNoRds) {
  command("T999");
  lines_t lines = run(3.0);
  EXPECT_EQ(count_prefix(lines, 'R'), 0u);
  EXPECT_GT(level(), 45);
}

TEST_F(Tuner, LegacyGroupsHaveFourteenCharacters) {
  conf.legacy_rds = true;
  start();
  lines_t lines = run(1.0);
  // A second carries about 11 groups. This keeps the loop below from passing with nothing to
  // check.
  ASSERT_GT(count_prefix(lines, 'R'), 5u);
  for (const std::string& l : lines) {
    if (l[0] != 'R') continue;
    // Fourteen characters after the R.
    EXPECT_EQ(l.size(), 15u) << l;
  }
}

TEST_F(Tuner, LevelRisesWithBandwidthAndGain) {
  command("T87500");
  command("F31");  // 9 kHz
  double narrow = level();
  command("F0");  // 55 kHz
  double medium = level();
  command("F15");  // 309 kHz
  double wide = level();
  EXPECT_LT(narrow, medium);
  EXPECT_LT(medium, wide);
  // Read again at the widest filter with both gain digits still 0, as the base for the two gain
  // steps.
  double none = level();
  command("G10");
  double rf = level();
  command("G11");
  double both = level();
  EXPECT_NEAR(rf - none, 6, 0.5);
  EXPECT_NEAR(both - rf, 3, 0.5);
}

TEST_F(Tuner, AntennaOffsetShiftsTheRawFrequencies) {
  // Antenna 1 now adds 100000 kHz, so the raw frequency 187500 stands for 87500, the station
  // measured directly before.
  conf.offset[1] = 100000;
  start();
  double direct = level();
  command("Z1");
  EXPECT_EQ(command("T187500"), lines_t{"T187500"});  // still FM at the antenna
  // Levels are read from text with two decimals, so this tolerance asks for the same printed
  // value.
  EXPECT_NEAR(level(), direct, 1e-6);
  lines_t lines = run(1.0);
  EXPECT_GT(count_prefix(lines, 'R'), 5u);
}

TEST_F(Tuner, EventOnDemandAndOnTheTimer) {
  sim_tuner_event(&tuner);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].text, "!");
  EXPECT_EQ(out.lines[0].client, SIM_TO_ALL);
  conf.event_interval_s = 2;
  // The clock starts again at zero, so events fall at 2 and 4 seconds within the five.
  start();
  EXPECT_EQ(count_prefix(run(5.0), '!'), 2u);
}

// Entries of a scan reply, checked for the exact form "freq=level," each.
std::vector<std::pair<int, double>> scan_entries(const std::string& line) {
  std::vector<std::pair<int, double>> entries;
  // An EXPECT, since the ASSERT macros need a function that returns void. Only the first 80
  // characters are shown, as a reply can run to thousands.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(U(\d+=-?\d+\.\d,)+)"))) << line.substr(0, 80);
  std::regex entry(R"((\d+)=(-?\d+\.\d),)");
  for (auto it = std::sregex_iterator(line.begin() + 1, line.end(), entry); it != std::sregex_iterator(); ++it) {
    entries.emplace_back(std::stoi((*it)[1]), std::stod((*it)[2]));
  }
  return entries;
}

TEST_F(Tuner, ScanAnswersOnceInTheRequestedRawFrequenciesThenSignalResumes) {
  // The limits are given in reverse order, and the reply must still rise from 87500. From 87500 to
  // 88500 in steps of 100 makes 11 points.
  for (const char* l : {"Sa88500", "Sb87500", "Sc100", "Sf-1", "Sz0", "S"}) command(l);
  lines_t lines = run(1.0);
  // Nothing but the scan until it is reported, then signal samples again.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0][0], 'U');
  EXPECT_EQ(count_prefix(lines, 'U'), 1u);
  EXPECT_GT(count_prefix(lines, 'S'), 5u);
  auto entries = scan_entries(lines[0]);
  ASSERT_EQ(entries.size(), 11u);
  for (size_t i = 0; i < entries.size(); i++) EXPECT_EQ(entries[i].first, 87500 + 100 * static_cast<int>(i));
  EXPECT_GT(entries[0].second, 50);  // Sim One
  EXPECT_LT(entries[5].second, 15);  // 88.0 MHz: empty
}

TEST_F(Tuner, ScanThroughAnAntennaOffset) {
  conf.offset[1] = 100000;
  start();
  for (const char* l : {"Sa187500", "Sb187700", "Sc100", "Sf-1", "Sz1", "S"}) command(l);
  lines_t lines = run(1.0);
  auto shifted = scan_entries(lines.at(0));
  // Step and filter are not sent again: the tuner keeps them from the first scan.
  for (const char* l : {"Sa87500", "Sb87700", "Sz0", "S"}) command(l);
  auto direct = scan_entries(run(1.0).at(0));
  ASSERT_EQ(shifted.size(), 3u);
  ASSERT_EQ(direct.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(shifted[i].first, direct[i].first + 100000);
    // Exact equality holds because both levels come from text with one decimal.
    EXPECT_EQ(shifted[i].second, direct[i].second);
  }
}

TEST_F(Tuner, WideScanIsCutToWhatOneLineCanCarry) {
  // This asks for 499901 points, far more than the limit.
  for (const char* l : {"Sa100", "Sb500000", "Sc1", "S"}) command(l);
  lines_t lines = run(20.0);
  ASSERT_EQ(lines.at(0)[0], 'U');
  EXPECT_EQ(scan_entries(lines[0]).size(), static_cast<size_t>(SIM_SCAN_MAX_POINTS));
  EXPECT_LT(lines[0].size(), 9999u);
  for (const char* l : {"Sa87500", "Sb87600", "Sc0", "S"}) command(l);  // no step: no scan
  EXPECT_EQ(count_prefix(run(1.0), 'U'), 0u);
}

TEST_F(Tuner, ContinuousScanRepeatsUntilAnEmptyLine) {
  for (const char* l : {"Sa87500", "Sb108000", "Sc100", "Sf-1", "Sz0", "Sm"}) command(l);
  lines_t lines = run(10.0);
  EXPECT_GE(count_prefix(lines, 'U'), 4u);
  EXPECT_EQ(count_prefix(lines, 'S'), 0u);  // a signal sample would end the scan at the client
  EXPECT_EQ(count_prefix(lines, 'R'), 0u);
  EXPECT_EQ(command(""), lines_t{});
  // The empty line must end the repeating scan, after which signal and RDS lines come back.
  lines = run(5.0);
  EXPECT_EQ(count_prefix(lines, 'U'), 0u);
  EXPECT_GT(count_prefix(lines, 'S'), 50u);
  EXPECT_GT(count_prefix(lines, 'R'), 40u);
}

TEST_F(Tuner, GuestCannotScanOrStopAScan) {
  for (const char* l : {"Sa87500", "Sb87600", "Sc100"}) command(l);
  command("Sm", false);
  // The guest's start must have no effect; below, the guest's empty line must not stop the full
  // user's scan either.
  EXPECT_EQ(count_prefix(run(1.0), 'U'), 0u);
  command("Sm");
  command("", false);
  EXPECT_GE(count_prefix(run(1.0), 'U'), 1u);
}

TEST_F(Tuner, RotatorWaitsThenTurnsAndStops) {
  conf.rotator_wait_ms = 1000;
  // A full turn in 60 seconds is 6 degrees a second.
  conf.rotator_turn_s = 60;
  start();
  EXPECT_EQ(command("C1"), lines_t{"C-1"});
  EXPECT_EQ(command("C1"), lines_t{"C-1"});  // asked again while queued
  EXPECT_EQ(count_prefix(run(0.99), 'C'), 0u);
  // Crosses the end of the wait at 1.00 s. The sign goes: C-1 means waiting, C1 turning.
  lines_t lines = run(0.02);
  EXPECT_EQ(count_prefix(lines, 'C'), 1u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "C1"), lines.end());
  // The clock is now at 16.00 s, 15 seconds after turning began: 15 * 6 = 90 degrees.
  run(14.99);
  EXPECT_NEAR(tuner.azimuth, 90, 0.01);
  EXPECT_EQ(command("C0"), lines_t{"C0"});
  run(10);
  EXPECT_NEAR(tuner.azimuth, 90, 0.01);
  EXPECT_EQ(command("C2"), lines_t{"C-2"});
  // The wait first, then 30 seconds of turning: 90 - 180 = -90, which is 270.
  run(1.0);
  run(30.0);
  EXPECT_NEAR(tuner.azimuth, 270, 0.01);  // counter-clockwise through north
  EXPECT_EQ(command("C1"), lines_t{"C-1"});  // reversing waits again
}

TEST_F(Tuner, OneTurnTracesTheDirectionalPattern) {
  conf.rotator_wait_ms = 0;
  conf.rotator_turn_s = 60;
  conf.front_to_back_db = 20;
  sim_station_t s;
  s.freq = 94000;
  s.level = 70;
  s.bearing = 90;
  conf.initial_freq = 94000;
  start({s});
  command("C1");
  std::vector<std::pair<double, double>> samples;  // azimuth, level
  // 6000 steps of 10 ms make one full turn. The azimuth is read after each step, so it is at most
  // 0.06 degrees off the one at the sample.
  for (int i = 0; i < 6000; i++) {
    for (const std::string& l : run(0.01)) {
      if (l[0] == 'S') samples.emplace_back(tuner.azimuth, atof(l.c_str() + 2));
    }
  }
  ASSERT_GT(samples.size(), 850u);
  auto [lo, hi] = std::minmax_element(samples.begin(), samples.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
  double best = hi->second, worst = lo->second;
  EXPECT_NEAR(best - worst, 20, 0.05);
  EXPECT_NEAR(best, 70, 0.05);
  // The extremes are flat at two decimals: take the middle of each.
  auto middle = [&](double extreme) {
    double sum = 0;
    int n = 0;
    for (const auto& [az, v] : samples) {
      if (std::fabs(v - extreme) <= 0.01) sum += az, n++;
    }
    return sum / n;
  };
  EXPECT_NEAR(middle(best), 90, 1);
  EXPECT_NEAR(middle(worst), 270, 1);
}

TEST_F(Tuner, RandomLinesOfAnyLengthLeaveItWorking) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; i++) {
    // Mostly 0 to 12 characters, but every 50th line may have up to 20000.
    std::string line(std::uniform_int_distribution<int>(0, i % 50 == 0 ? 20000 : 12)(rng), ' ');
    for (char& c : line) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    // Every third line gets a real command letter, so that some get past the first character. As 3
    // and 16 share no factor, all sixteen letters have their turn.
    if (i % 3 == 0 && !line.empty()) line[0] = "TMFDAGYQZVICBNSx"[i % 16];
    sim_tuner_command(&tuner, 1, i % 2 == 0, line);
    if (i % 100 == 0) run(0.5);
  }
  // Ends any scan and any turning that the random lines may have started, before the state is
  // asked for.
  command("");
  command("C0");
  command("T87500");
  lines_t state = command("x");
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(state.back(), "OK");
}

}  // namespace
