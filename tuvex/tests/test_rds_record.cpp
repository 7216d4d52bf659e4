// Recording of the received RDS groups: the exact lines of the log, one file
// per station visit, a failed write, and the round trip from a recorded
// session through the simulated tuner, the real reader thread and the
// recorder back to a log with the same groups.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conf.h"
#include "log.h"
#include "rds-record.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "tuner-callbacks.h"
#include "tuner-conn.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

// 2020-08-21 17:36:10 UTC.
constexpr gint64 T0 = G_GINT64_CONSTANT(1598031370) * G_USEC_PER_SEC;

struct line_case_t {
  uint16_t blocks[4];
  uint8_t levels[4];
  gint64 time;
  const char* line;
};

// Corrected blocks (levels 1 and 2) are written as received; only a lost
// one (3) becomes "----". Hundredths are cut, not rounded.
const line_case_t line_cases[] = {
    {{0x2205, 0x0548, 0xA6A8, 0x5241},
     {0, 0, 0, 0},
     T0 + 910000,
     "2205 0548 A6A8 5241 @2020/08/21 17:36:10.91\r\n"},
    {{0x2205, 0x2543, 0x7374, 0x616E},
     {3, 1, 2, 3},
     T0 + 999999,
     "---- 2543 7374 ---- @2020/08/21 17:36:10.99\r\n"},
    {{0x000A, 0x00B0, 0x0C00, 0xD000},
     {0, 0, 3, 0},
     T0 + 5000,
     "000A 00B0 ---- D000 @2020/08/21 17:36:10.00\r\n"},
    {{0, 0, 0, 0},
     {3, 3, 3, 3},
     T0 + G_GINT64_CONSTANT(7 * 3600) * G_USEC_PER_SEC,
     "---- ---- ---- ---- @2020/08/22 00:36:10.00\r\n"},
};

TEST(RdsRecordFormat, GroupLines) {
  for (const line_case_t& c : line_cases) {
    GString* out = g_string_new(nullptr);
    rds_record_format_group(out, c.blocks, c.levels, c.time, true);
    EXPECT_EQ(c.line, std::string(out->str));
    g_string_free(out, TRUE);
  }
}

TEST(RdsRecordFormat, HeaderLine) {
  GString* out = g_string_new(nullptr);
  rds_record_format_header(out, T0 + 910000, true);
  EXPECT_EQ(
      "<recorder=\"TUVEX\" date=\"2020-08-21\" time=\"17-36-10\" source=\"0\" name=\"\" "
      "location=\"\" notes=\"\">\r\n",
      std::string(out->str));
  g_string_free(out, TRUE);
}

gint64 test_now = T0;
gint64 test_clock() { return test_now; }

class RdsRecord : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    dir = make_temp_dir("tuvex-record-XXXXXX");
    ASSERT_FALSE(dir.empty());
    conf_update_string_const(&conf.logs.log_dir, dir.c_str());
    conf.interface.utc = TRUE;
    test_now = T0;
    rds_record_clock = test_clock;
  }
  void TearDown() override {
    if (have_window) {
      rds_record_stop();
      rds_record_clock = g_get_real_time;
      conf_update_string_const(&conf.logs.log_dir, "");
      conf.interface.utc = FALSE;
      remove_tree(dir);
    }
    UiTest::TearDown();
  }

  // One group at the given time after T0.
  void group(gint64 after_us, unsigned a, unsigned b, unsigned c, unsigned d, unsigned errors = 0) {
    test_now = T0 + after_us;
    ui_test_group(a, b, c, d, errors);
  }

  std::string dir;
};

TEST_F(RdsRecord, OneFilePerStationVisitWithEveryGroupInOrder) {
  if (!have_window) return;
  ui_test_feed({"M0", "T95000", "P2205"});
  group(0, 0x2205, 0x0548, 0xA6A8, 0x5241);  // before the recording: not in it
  rds_record_start();
  ASSERT_TRUE(rds_record_active());
  group(910000, 0x2205, 0x0548, 0xA6A8, 0x5241);
  group(1000000, 0x2205, 0x2543, 0x7374, 0x616E, 0xC6);  // A lost, B 0, C 1, D 2
  group(1090000, 0x2205, 0x0549, 0x1234, 0x4620, 0x03);  // D lost
  ASSERT_TRUE(rds_record_flush());
  const std::string first = dir + "/groups/2020-08-21/95000-173610.spy";
  ASSERT_STREQ(first.c_str(), rds_record_path());
  const std::string header =
      "<recorder=\"TUVEX\" date=\"2020-08-21\" time=\"17-36-10\" source=\"0\" name=\"\" "
      "location=\"\" notes=\"\">\r\n";
  const std::string lines = header +
                            "2205 0548 A6A8 5241 @2020/08/21 17:36:10.91\r\n"
                            "---- 2543 7374 616E @2020/08/21 17:36:11.00\r\n"
                            "2205 0549 1234 ---- @2020/08/21 17:36:11.09\r\n";
  EXPECT_EQ(lines, read_file(first));

  // A new frequency ends the visit: the file is complete and closed, and
  // the next group starts a file of its own.
  group(2000000, 0x2205, 0x0548, 0xA6A8, 0x5241);
  ui_test_feed({"T96000", "P3ABC"});
  EXPECT_EQ(lines + "2205 0548 A6A8 5241 @2020/08/21 17:36:12.00\r\n", read_file(first));
  group(65 * G_USEC_PER_SEC, 0x3ABC, 0x0548, 0x2020, 0x2020);
  // A disconnect ends the visit too, and the recording goes on.
  tuner_clear_all();
  const std::string second = dir + "/groups/2020-08-21/96000-173715.spy";
  EXPECT_EQ(
      "<recorder=\"TUVEX\" date=\"2020-08-21\" time=\"17-37-15\" source=\"0\" name=\"\" "
      "location=\"\" notes=\"\">\r\n"
      "3ABC 0548 2020 2020 @2020/08/21 17:37:15.00\r\n",
      read_file(second));
  EXPECT_TRUE(rds_record_active());
  rds_record_stop();
  EXPECT_FALSE(rds_record_active());
  // Stopped: nothing more is written.
  ui_test_feed({"T96000", "P3ABC"});
  group(66 * G_USEC_PER_SEC, 0x3ABC, 0x0548, 0x2020, 0x2020);
  EXPECT_FALSE(rds_record_flush());
  EXPECT_EQ(std::string::npos, read_file(second).find("17:37:16"));
}

// The status bar says it once, the recording ends, and what reached the file
// stays there.
TEST_F(RdsRecord, FailedWriteEndsTheRecordingAndKeepsWhatWasWritten) {
  if (!have_window) return;
  ui_test_feed({"M0", "T95000", "P2205"});
  rds_record_start();
  group(0, 0x2205, 0x0548, 0xA6A8, 0x5241);
  ASSERT_TRUE(rds_record_flush());
  const std::string path = rds_record_path();
  const std::string written = read_file(path);
  ASSERT_FALSE(written.empty());

  // Files may not grow by more than a few bytes: the next write fails.
  struct rlimit old;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  small.rlim_cur = written.size() + 10;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  for (int i = 1; i <= 5; i++) group(i * 100000, 0x2205, 0x0548, 0xA6A8, 0x5241);
  const bool flushed = rds_record_flush();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(flushed);
  EXPECT_FALSE(rds_record_active());
  EXPECT_NE(std::string::npos, text_of(ui.l_clock).find("Recording of RDS groups stopped"))
      << text_of(ui.l_clock);
  const std::string kept = read_file(path);
  EXPECT_EQ(written, kept.substr(0, written.size()));
  EXPECT_LE(kept.size(), written.size() + 10);

  // Once: later groups neither write nor tell again.
  gtk_label_set_text(GTK_LABEL(ui.l_clock), "clock");
  group(2000000, 0x2205, 0x0548, 0xA6A8, 0x5241);
  rds_record_flush();
  rds_record_tuned(96000);
  EXPECT_EQ("clock", text_of(ui.l_clock));
  EXPECT_EQ(kept, read_file(path));
}

TEST_F(RdsRecord, FileThatCannotBeCreatedEndsTheRecording) {
  if (!have_window) return;
  // The log directory is a plain file: no directory can be made under it.
  const std::string blocker = dir + "/file";
  ASSERT_TRUE(g_file_set_contents(blocker.c_str(), "x", 1, nullptr));
  conf_update_string_const(&conf.logs.log_dir, blocker.c_str());
  ui_test_feed({"M0", "T95000", "P2205"});
  rds_record_start();
  group(0, 0x2205, 0x0548, 0xA6A8, 0x5241);
  EXPECT_FALSE(rds_record_flush());
  EXPECT_FALSE(rds_record_active());
  EXPECT_NE(std::string::npos, text_of(ui.l_clock).find(blocker)) << text_of(ui.l_clock);
  EXPECT_EQ("x", read_file(blocker));
}

// With the RDS log on too, its own failure message at every item must not
// cover the recording's reason, and no file that was never made is named.
TEST_F(RdsRecord, TheRecordingsReasonStaysWhenTheLogFailsToo) {
  if (!have_window) return;
  const std::string blocker = dir + "/file";
  ASSERT_TRUE(g_file_set_contents(blocker.c_str(), "x", 1, nullptr));
  conf_update_string_const(&conf.logs.log_dir, blocker.c_str());
  conf.logs.rds_logging = TRUE;
  ui_test_feed({"M0", "T95000", "P2205"});
  rds_record_start();
  group(0, 0x2205, 0x0548, 0xA6A8, 0x5241);
  EXPECT_FALSE(rds_record_flush());
  const std::string reason = text_of(ui.l_clock);
  EXPECT_NE(std::string::npos, reason.find("Recording of RDS groups stopped")) << reason;
  EXPECT_EQ(nullptr, rds_record_made_path()) << "nothing was made";
  for (unsigned pi : {0x2205u, 0x2206u, 0x2207u}) log_pi(static_cast<int>(pi), 0);
  EXPECT_EQ(reason, text_of(ui.l_clock)) << "the first reason stays readable";
  // Once it has gone, the log's own message shows again.
  gtk_label_set_text(GTK_LABEL(ui.l_clock), "clock");
  log_pi(0x2208, 0);
  EXPECT_EQ("Failed to create a log. Check logging directory in settings.", text_of(ui.l_clock));
  log_cleanup();
  conf.logs.rds_logging = FALSE;
}

// The folder removed, or moved away and made anew, while a visit is recorded:
// the recording goes on by its path, header first, and says so.
TEST_F(RdsRecord, AFolderRemovedOrReplacedIsFollowedByThePath) {
  if (!have_window) return;
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    const std::string groups = dir + "/groups";
    ui_test_feed({"M0", replaced ? "T96000" : "T95000", "P2205"});
    rds_record_start();
    group(0, 0x2205, 0x0548, 0xA6A8, 0x5241);
    ASSERT_TRUE(rds_record_flush());
    const std::string path = rds_record_path();
    if (replaced) {
      ASSERT_EQ(0, g_rename(groups.c_str(), (dir + "/old").c_str()));
      ASSERT_EQ(0, g_mkdir(groups.c_str(), 0755));
    } else {
      remove_tree(groups);
    }
    group(500000, 0x2205, 0x0549, 0x1234, 0x4620);
    EXPECT_TRUE(rds_record_flush());
    const std::string text = read_file(path);
    EXPECT_EQ(0u, text.rfind("<recorder=\"TUVEX\"", 0)) << text;
    EXPECT_NE(std::string::npos, text.find("2205 0549 1234 4620 @2020/08/21 17:36:10.50")) << text;
    EXPECT_NE(std::string::npos, text_of(ui.l_clock).find(path)) << text_of(ui.l_clock);
    EXPECT_STREQ(path.c_str(), rds_record_made_path());
    rds_record_stop();
  }
}

// ---- Round trip through the simulated tuner ----

constexpr const char* SIM_EXE = BUILD_DIR "/tools/tuner-sim/tuner-sim";
constexpr int SIM_SPEED = 80;

// The groups of a log, each as its four blocks as written ("----" when lost).
std::vector<std::string> log_groups(const std::string& path, int* bad_line_ends = nullptr) {
  std::vector<std::string> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (bad_line_ends && (line.empty() || line.back() != '\r')) ++*bad_line_ends;
    capture_group_t g;
    if (capture_group(line, &g)) out.push_back(g.text);
  }
  return out;
}

const char* const captures[] = {
    "cz_2205_radiof1_2020-08-21.spy",     "uk_c202_bbcr2_2015-09-27.rds",
    "de_d3f9_landeswelle_2019-05-04.spy", "ch_4001_lora-0B_2019-05-04.spy",
    "pl_3abc_cri-pirate_2019-05-04.spy",
};

class RdsRoundTrip : public UiTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    ui_test_live_tuner();
    dir = make_temp_dir("tuvex-roundtrip-XXXXXX");
    ASSERT_FALSE(dir.empty());
    conf_update_string_const(&conf.logs.log_dir, (dir + "/logs").c_str());
  }
  void TearDown() override {
    if (have_window) rds_record_stop();
    stop_sim();
    if (have_window) {
      conf_update_string_const(&conf.logs.log_dir, "");
      remove_tree(dir);
    }
    UiTest::TearDown();
  }

  void stop_sim() {
    if (tuner.thread) ui_test_disconnect();
    if (pid) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tuner-sim status " << status;
      g_spawn_close_pid(pid);
      pid = 0;
    }
    if (out >= 0) close(out);
    out = -1;
  }

  // Replays a log through the simulator into the program while recording;
  // returns the recording's path once it holds at least `count` groups.
  std::string replay_and_record(const std::string& log, size_t count) {
    const std::string stations = dir + "/stations.conf", link = dir + "/tuner";
    EXPECT_TRUE(g_file_set_contents(
        stations.c_str(), "[Replay]\nfreq=95000\nlevel=65\nbearing=0\nstereo=true\n", -1, nullptr));
    const std::string speed = std::to_string(SIM_SPEED);
    const char* argv[] = {SIM_EXE,
                          "--serial",
                          "--link",
                          link.c_str(),
                          "--stations",
                          stations.c_str(),
                          "--replay",
                          log.c_str(),
                          "--speed",
                          speed.c_str(),
                          "--freq",
                          "87500",
                          "--stop-with-parent",
                          nullptr};
    GError* e = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr, &out,
                                  nullptr, &e)) {
      ADD_FAILURE() << SIM_EXE << ": " << e->message;
      g_error_free(e);
      return "";
    }
    std::string device;
    EXPECT_TRUE(read_line(out, &device, 5000)) << "tuner-sim printed no device";
    int64_t handle = -1;
    EXPECT_EQ(TUNER_OPEN_SERIAL_OK, tuner_open_serial(link.c_str(), &handle));
    if (handle < 0) return "";
    tuner.thread = tuner_thread_new(TUNER_THREAD_SERIAL, handle);
    EXPECT_TRUE(main_loop_pump_until([] { return tuner.ready != 0; }, 5000));

    rds_record_start();
    tuner_set_frequency(95000);
    // A group lasts 87.6 ms of simulated time.
    const int timeout_ms = static_cast<int>(count * 88 / SIM_SPEED) + 20000;
    std::string path;
    gint64 next_look = 0;
    main_loop_pump_until(
        [&] {
          // The file grows once a second; reading it more often only slows the loop.
          if (!rds_record_path() || g_get_monotonic_time() < next_look) return false;
          next_look = g_get_monotonic_time() + 200000;
          path = rds_record_path();
          return log_groups(path).size() >= count;
        },
        timeout_ms);
    rds_record_stop();
    stop_sim();
    return path;
  }

  std::string dir;
  GPid pid = 0;
  int out = -1;
};

TEST_P(RdsRoundTrip, RecordingOfAReplayHoldsTheSameGroups) {
  if (!have_window) return;
  const std::string capture = capture_path(GetParam());
  if (capture.empty()) GTEST_SKIP() << captures_unset;
  ASSERT_TRUE(g_file_test(capture.c_str(), G_FILE_TEST_EXISTS)) << capture;
  ASSERT_TRUE(g_file_test(SIM_EXE, G_FILE_TEST_IS_EXECUTABLE)) << SIM_EXE << " not built";
  const std::vector<std::string> sent = log_groups(capture);
  ASSERT_GT(sent.size(), 600u);

  // Capture -> tuner -> recording: the capture's groups from its first one on,
  // lost blocks still lost.
  const std::string first = replay_and_record(capture, sent.size());
  ASSERT_FALSE(first.empty());
  int bad_ends = 0;
  std::vector<std::string> got = log_groups(first, &bad_ends);
  EXPECT_EQ(0, bad_ends) << "lines without CRLF";
  EXPECT_EQ(0u, read_file(first).rfind("<recorder=\"TUVEX\"", 0));
  ASSERT_GE(got.size(), sent.size());
  got.resize(sent.size());
  for (size_t i = 0; i < sent.size(); i++)
    ASSERT_EQ(sent[i], got[i]) << "group " << i << " of " << first;

  // Recording -> tuner -> recording: a log of our own replays the same way.
  const std::string copy = dir + "/first.spy";
  ASSERT_EQ(0, g_rename(first.c_str(), copy.c_str()));
  const std::string second = replay_and_record(copy, sent.size());
  ASSERT_FALSE(second.empty());
  std::vector<std::string> again = log_groups(second);
  ASSERT_GE(again.size(), sent.size());
  again.resize(sent.size());
  EXPECT_TRUE(again == sent) << second;
}

INSTANTIATE_TEST_SUITE_P(Captures, RdsRoundTrip, testing::ValuesIn(captures),
                         [](const testing::TestParamInfo<const char*>& i) {
                           std::string name = i.param;
                           return name.substr(0, name.find('_', 3));
                         });

}  // namespace
