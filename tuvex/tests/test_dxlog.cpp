// The DX log: when a station counts as heard, what its row holds, and how
// the store behaves with files it cannot use.

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "dxlog.h"
#include "support/temp_dir.h"

namespace {

// Feeds the log with what a receiver would report, under a clock the tests set, and reads the rows
// back from the file. A test opens the log, tunes, reports PI, PS and level, and calls
// dxlog_sync() before reading, so that what was fed has reached the file. Messages to the user
// arrive through a hook into a list, and the main context has to be drained before that list is
// checked. Clock, hooks and list are globals shared by the tests, so a test that moves the clock
// puts it back.
gint64 fake_now = 1767225600LL * G_USEC_PER_SEC;  // 2026-01-01T00:00:00Z
gint64 now_fake() { return fake_now; }

std::vector<std::string> statuses;
void status(const char* text) { statuses.emplace_back(text); }

void drain() {
  // FALSE means do not block: the loop ends as soon as nothing is pending.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class DxLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("dxlog-XXXXXX");
    ASSERT_FALSE(dir.empty());
    path = dir + "/dxlog.sqlite3";
    dxlog_now_us = now_fake;
    dxlog_hooks = {status, nullptr};
    statuses.clear();
    // The log's state outlives a test, so each one starts with no frequency tuned.
    dxlog_tune(0);
  }
  void TearDown() override {
    dxlog_tune(0);
    dxlog_close();
    // Drained while the hook is still set, so a message queued by the close goes to status() and
    // not into the next test. The directory goes last, once the file is closed.
    drain();
    dxlog_now_us = g_get_real_time;
    dxlog_hooks = {nullptr, nullptr};
    remove_tree(dir);
  }

  std::vector<dxlog_row_t> rows() {
    // These checks do not stop the test, so after a failure the result may be empty. Compare the
    // size before indexing.
    EXPECT_TRUE(dxlog_sync());
    std::vector<dxlog_row_t> out;
    std::string error;
    EXPECT_TRUE(dxlog_read_all(path.c_str(), &out, &error)) << error;
    return out;
  }

  // What a tuned station sends, as the display passes it on.
  static void hear(int freq, int pi, const char* ps, float level) {
    dxlog_tune(freq);
    // The level rises and falls around the wanted value: 62.5 is sent as 59.5, 62.5, 61.5. A log
    // that kept the first or the last level would fail.
    dxlog_level(level - 3);
    dxlog_pi(pi, 0);
    dxlog_pi(pi, 0);
    dxlog_level(level);
    dxlog_ps(ps, true);
    dxlog_pty(10);
    dxlog_ecc(0xE1, "DE");
    dxlog_level(level - 1);
  }

  std::string dir, path;
};

TEST_F(DxLog, AStationHeardFillsItsRow) {
  dxlog_open(path.c_str());
  hear(87500, 0x6A01, "SIM ONE ", 62.5f);
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].freq, 87500);
  EXPECT_EQ(r[0].pi, 0x6A01);
  EXPECT_EQ(r[0].ps, "SIM ONE ");  // the trailing space is part of the PS
  EXPECT_EQ(r[0].pty, 10);
  EXPECT_EQ(r[0].ecc, 0xE1);
  EXPECT_EQ(r[0].country, "DE");
  EXPECT_DOUBLE_EQ(r[0].best_level, 62.5);
  EXPECT_EQ(r[0].visits, 1);
  EXPECT_EQ(r[0].first_heard, "2026-01-01T00:00:00Z");
  EXPECT_EQ(r[0].last_heard, "2026-01-01T00:00:00Z");
  EXPECT_TRUE(statuses.empty());
}

TEST_F(DxLog, ASecondVisitCountsAndKeepsTheFirstTimeAndTheBestLevel) {
  dxlog_open(path.c_str());
  hear(87500, 0x6A01, "SIM ONE ", 62);
  // Tuning away ends the first visit. Without it the second hear() would be the same station still
  // tuned, not another visit.
  dxlog_tune(93400);
  fake_now += 3600LL * G_USEC_PER_SEC;
  hear(87500, 0x6A01, "SIM ONE ", 40);
  dxlog_tune(93400);
  // The clock goes back only after the second visit has ended at 01:00. Other tests expect it at
  // 00:00.
  fake_now -= 3600LL * G_USEC_PER_SEC;
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].visits, 2);
  EXPECT_EQ(r[0].first_heard, "2026-01-01T00:00:00Z");
  EXPECT_EQ(r[0].last_heard, "2026-01-01T01:00:00Z");
  EXPECT_DOUBLE_EQ(r[0].best_level, 62);
}

TEST_F(DxLog, OnlyTwoErrorFreePisOnOneFrequencyLogAStation) {
  struct step {
    int freq, pi, err;
  };
  const struct {
    const char* name;
    std::vector<step> steps;
    size_t rows;
  } cases[] = {
      {"once", {{87500, 0x6A01, 0}}, 0},
      {"twice with errors", {{87500, 0x6A01, 1}, {87500, 0x6A01, 2}, {87500, 0x6A01, 0}}, 0},
      {"retuned between", {{87500, 0x6A01, 0}, {87600, 0x6A01, 0}}, 0},
      {"another PI between", {{87500, 0x6A01, 0}, {87500, 0x6A02, 0}, {87500, 0x6A01, 0}}, 0},
      {"twice", {{87500, 0x6A01, 1}, {87500, 0x6A01, 0}, {87500, 0x6A01, 0}}, 1},
      {"two stations",
       {{104200, 0x6A05, 0}, {104200, 0x6A05, 0}, {104200, 0x6B05, 0}, {104200, 0x6B05, 0}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dxlog_open(path.c_str());
    for (const step& s : c.steps) {
      // Every step tunes again, even to the same frequency. That must not restart the count, or
      // "twice" would end with no row.
      dxlog_tune(s.freq);
      dxlog_pi(s.pi, s.err);
    }
    dxlog_tune(0);
    EXPECT_EQ(rows().size(), c.rows);
    // The cases share one path, so the database and its two WAL companions are removed to give the
    // next case an empty log.
    dxlog_close();
    g_unlink(path.c_str());
    g_unlink((path + "-wal").c_str());
    g_unlink((path + "-shm").c_str());
  }
}

TEST_F(DxLog, APsWithErrorsIsNotStoredAndTheLastCompleteOneIs) {
  dxlog_open(path.c_str());
  dxlog_tune(89700);
  dxlog_pi(0x6A02, 0);
  dxlog_pi(0x6A02, 0);
  dxlog_ps("TALK 8?", false);
  // The station is still tuned here: a sync writes the row of a running visit too, with an empty
  // PS until a complete one arrives.
  EXPECT_EQ(rows()[0].ps, "");
  dxlog_ps("TALK 89 ", true);
  dxlog_ps("NEWS 89 ", true);
  dxlog_ps("NEWS 8x ", false);
  EXPECT_EQ(rows()[0].ps, "NEWS 89 ");
}

TEST_F(DxLog, RowsSurviveAReopenAndTheFileIsVersionedInWalMode) {
  dxlog_open(path.c_str());
  hear(101100, 0x6A04, "SIM ROCK", 55);
  dxlog_tune(0);
  dxlog_close();
  dxlog_open(path.c_str());
  ASSERT_EQ(rows().size(), 1u);
  dxlog_close();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // Both answers are stored in the file itself, so a separate read-only connection sees them. The
  // text belongs to the statement and has to be compared before sqlite3_finalize.
  for (auto [sql, want] :
       {std::pair{"PRAGMA user_version", "1"}, std::pair{"PRAGMA journal_mode", "wal"}}) {
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ((const char*)sqlite3_column_text(st, 0), want) << sql;
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

TEST_F(DxLog, AnEmptyOldFileIsMigratedAndANewerOneLeftAlone) {
  // A database of schema 0 (nothing in it) gets the table.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The foreign table makes this a real database file that lacks the log's own table, unlike a
  // path where nothing exists yet.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x); PRAGMA user_version = 0", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  dxlog_open(path.c_str());
  hear(87500, 0x6A01, "SIM ONE ", 60);
  EXPECT_EQ(rows().size(), 1u);
  dxlog_tune(0);
  dxlog_close();

  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  dxlog_open(path.c_str());
  EXPECT_FALSE(dxlog_sync());
  drain();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("from a newer tuvex"), std::string::npos) << statuses[0];
}

TEST_F(DxLog, ADamagedFileIsKeptAsideAndANewLogStarted) {
  // A run of x has no SQLite header, so the file cannot be opened as a database.
  const std::string junk(8192, 'x');
  ASSERT_TRUE(g_file_set_contents(path.c_str(), junk.data(), junk.size(), nullptr));
  dxlog_open(path.c_str());
  hear(87500, 0x6A01, "SIM ONE ", 60);
  EXPECT_EQ(rows().size(), 1u);
  drain();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("damaged"), std::string::npos) << statuses[0];

  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  std::string aside;
  // The end of the kept file's name is not fixed, so it is looked up by its prefix.
  while (const char* name = g_dir_read_name(d))
    if (g_str_has_prefix(name, "dxlog.sqlite3.corrupt-")) aside = dir + "/" + name;
  g_dir_close(d);
  ASSERT_FALSE(aside.empty());
  char* kept = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(aside.c_str(), &kept, &size, nullptr));
  EXPECT_EQ(std::string(kept, size), junk);
  g_free(kept);
}

TEST_F(DxLog, ALogThatAnotherTuvexHoldsIsLeftAloneWithAMessage) {
  dxlog_open(path.c_str());
  ASSERT_TRUE(dxlog_sync());
  dxlog_close();
  // The other program's hold on the file.
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file description, not to the process, so this second open conflicts
  // with the log's own as another program's would. LOCK_NB makes the test fail instead of hang if
  // dxlog_close() kept its lock.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  dxlog_open(path.c_str());
  EXPECT_FALSE(dxlog_sync());
  EXPECT_FALSE(dxlog_available());
  hear(87500, 0x6A01, "SIM ONE ", 60);  // runs on without the log
  drain();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("in use by another tuvex"), std::string::npos) << statuses[0];
  close(fd);
  std::vector<dxlog_row_t> out;
  ASSERT_TRUE(dxlog_read_all(path.c_str(), &out, nullptr));
  EXPECT_TRUE(out.empty());
}

TEST_F(DxLog, AReadOnlyFileGivesAMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  dxlog_open(path.c_str());
  ASSERT_TRUE(dxlog_sync());
  dxlog_close();
  ASSERT_EQ(g_chmod(path.c_str(), 0444), 0);
  dxlog_open(path.c_str());
  EXPECT_FALSE(dxlog_sync());
  drain();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("read-only"), std::string::npos) << statuses[0];
}

TEST_F(DxLog, AFullDiskStopsTheLogWithAMessage) {
  // Set before the open. With 3000 characters of note per station the limit is met long before the
  // 20 rounds are over.
  dxlog_max_pages = 3;  // the schema and a little more
  dxlog_open(path.c_str());
  ASSERT_TRUE(dxlog_sync());
  const std::string note(3000, 'n');
  for (int i = 0; i < 20 && dxlog_available(); i++) {
    hear(87500 + i * 100, 0x1000 + i, "FILLING ", 40);
    dxlog_set_note(87500 + i * 100, 0x1000 + i, note.c_str());
    // Synced in every round so that the failed write shows in dxlog_available() and ends the loop.
    dxlog_sync();
  }
  dxlog_max_pages = 0;
  EXPECT_FALSE(dxlog_available());
  hear(108000, 0x2000, "AFTER   ", 40);  // runs on without the log
  EXPECT_FALSE(dxlog_sync());
  drain();
  // One message, although more was fed and synced after the failure.
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("the disk is full"), std::string::npos) << statuses[0];
}

TEST_F(DxLog, DeleteAndNoteReachTheFile) {
  dxlog_open(path.c_str());
  hear(87500, 0x6A01, "SIM ONE ", 60);
  hear(89700, 0x6A02, "TALK 89 ", 45);
  dxlog_tune(0);
  dxlog_set_note(89700, 0x6A02, "heard via Es, \"weak\"");
  dxlog_delete(87500, 0x6A01);
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].pi, 0x6A02);
  EXPECT_EQ(r[0].note, "heard via Es, \"weak\"");
}

// A program killed outright loses at most its last second: a child feeds a
// station every 50 ms and says so; it is killed 1.2 s after station k was
// fed, and 0..k must all be in the file, which opens again without damage.
TEST_F(DxLog, AKillLosesAtMostTheLastSecond) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Forked before the log is opened, so the child has its own connection. It stays in its loop
  // until killed and leaves through _exit if the pipe breaks, and so does not return into the test
  // runner.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    dxlog_open(path.c_str());
    for (int i = 0;; i++) {
      hear(87500 + i * 100, 0x1000 + i, "KILLTEST", 40);
      if (write(pipe_fds[1], &i, sizeof i) != sizeof i) _exit(1);
      g_usleep(50000);
    }
  }
  // With the parent's write end closed, read() returns 0 if the child dies early. Otherwise the
  // loop below would wait for ever.
  close(pipe_fds[1]);
  int fed = -1, k = -1;
  gint64 deadline = 0;
  while (read(pipe_fds[0], &fed, sizeof fed) == sizeof fed) {
    if (fed == 10) {
      k = fed;
      // The child goes on feeding for these 1.2 s, about 20 stations a second, so the kill lands
      // in the middle of the work.
      deadline = g_get_monotonic_time() + 1200000;
    }
    if (k >= 0 && g_get_monotonic_time() >= deadline) break;
  }
  // SIGKILL cannot be caught, so the child gets no chance to close or flush the log. The wait
  // makes sure it has let go of the file before the parent opens it.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipe_fds[0]);
  ASSERT_EQ(k, 10);

  dxlog_open(path.c_str());
  const auto r = rows();
  std::vector<bool> present(k + 1);
  for (const dxlog_row_t& row : r)
    if (row.pi >= 0x1000 && row.pi <= 0x1000 + k) present[row.pi - 0x1000] = true;
  for (int i = 0; i <= k; i++) EXPECT_TRUE(present[i]) << "station " << i << " was lost";
  drain();
  EXPECT_TRUE(statuses.empty()) << statuses[0];
}

TEST(DxLogCsv, QuotesWhatNeedsItWithCrlfAndAHeader) {
  dxlog_row_t a;
  a.freq = 87500;
  a.pi = 0x6A01;
  a.ps = "SIM ONE ";
  a.pty = 10;
  a.ecc = 0xE1;
  a.country = "DE";
  a.first_heard = "2026-01-01T00:00:00Z";
  a.last_heard = "2026-01-01T01:00:00Z";
  // 62.25 is exact in binary and lies halfway between two tenths; it comes out as 62.2, the even
  // one.
  a.best_level = 62.25;
  a.visits = 2;
  a.note = "say \"hi\", then\nleave";
  // Fields left unset are written as empty, except visits, which gives 0. The PI is padded to four
  // digits: 00AB.
  dxlog_row_t b;
  b.freq = 531;
  b.pi = 0x00AB;
  // The literal is split because B and E are hex digits and would be read as part of the \x9C
  // escape.
  b.ps =
      "\xC3\x9C"
      "BER,1  ";
  const std::string csv = dxlog_csv({&a, &b});
  EXPECT_EQ(csv,
            "freq,pi,ps,pty,ecc,country,first_heard,last_heard,best_level,visits,note\r\n"
            "87500,6A01,SIM ONE ,10,E1,DE,2026-01-01T00:00:00Z,2026-01-01T01:00:00Z,62.2,2,"
            "\"say \"\"hi\"\", then\nleave\"\r\n"
            "531,00AB,\"\xC3\x9C"
            "BER,1  \",,,,,,,0,\r\n");
}

}  // namespace
