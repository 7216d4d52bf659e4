// The RDS log in a temporary directory: where the file goes, each record as
// written, the caches, and what happens when the directory cannot be used.

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "conf.h"
#include "log.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// Runs each log test against a temporary directory of its own, tuned to 87500, with items going in
// through the log functions or the tuner feed and coming back out as files read from disk. Names
// and records can only be read back reliably in order: files() lists what exists at that moment,
// while records() closes the log first, so an item logged after it needs a newly opened file.
class RdsLog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    dir = g_dir_make_tmp("tuvex-log-XXXXXX", nullptr);
    // The setting gets a duplicate, so dir itself stays the fixture's to use in paths and to free
    // in TearDown.
    conf_update_string(&conf.logs.log_dir, g_strdup(dir));
    conf.logs.rds_logging = TRUE;
    conf.logs.replace_spaces = FALSE;
    conf.interface.utc = FALSE;
    ui_test_feed({"M0", "T87500"});
  }
  void TearDown() override {
    if (have_window) {
      // The log is closed while its directory still exists, before the settings change and the
      // tree is deleted.
      log_cleanup();
      conf.logs.rds_logging = FALSE;
      conf_update_string(&conf.logs.log_dir, g_strdup(""));
      // The semicolon makes the exit status that of rm alone, so a chmod that fails does not by
      // itself fail the test.
      g_autofree char* command = g_strdup_printf("chmod -R u+w '%s'; rm -rf '%s'", dir, dir);
      EXPECT_EQ(0, system(command));
    }
    g_free(dir);
    UiTest::TearDown();
  }

  // Every log file under the directory, as "date/name".
  std::vector<std::string> files() {
    std::vector<std::string> found;
    GDir* top = g_dir_open(dir, 0, nullptr);
    if (!top) return found;
    while (const char* day = g_dir_read_name(top)) {
      g_autofree char* sub = g_build_filename(dir, day, nullptr);
      GDir* inner = g_dir_open(sub, 0, nullptr);
      // Entries that cannot be opened as a directory are passed over, so a plain file lying
      // directly under dir is not counted as a log.
      if (!inner) continue;
      while (const char* name = g_dir_read_name(inner))
        found.push_back(std::string(day) + "/" + name);
      g_dir_close(inner);
    }
    g_dir_close(top);
    return found;
  }

  // The records of the one file (time stamps checked and cut off).
  Lines records() {
    // Closing comes first because lines of an open file may not be on disk yet.
    log_cleanup();
    auto list = files();
    EXPECT_EQ(1u, list.size());
    if (list.size() != 1) return {};
    g_autofree char* path = g_build_filename(dir, list[0].c_str(), nullptr);
    g_autofree char* text = nullptr;
    g_file_get_contents(path, &text, nullptr, nullptr);
    Lines lines;
    g_auto(GStrv) split = g_strsplit(text ? text : "", "\n", -1);
    // Splitting at newlines leaves an empty last piece after the final one, and the loop ends
    // there. An empty line in the middle would end it too, and the records after it would be
    // missing from the result.
    for (char** line = split; *line && **line; ++line) {
      EXPECT_TRUE(g_regex_match_simple("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t", *line,
                                       G_REGEX_RAW, G_REGEX_MATCH_DEFAULT))
          << *line;
      // The stamp is 19 characters, as in "2024-01-31 12:00:00", and the tab makes 20, so the
      // record starts at offset 20. A shorter line yields an empty record instead of a read past
      // its end.
      lines.push_back(strlen(*line) > 20 ? *line + 20 : "");
    }
    EXPECT_EQ('\n', text && *text ? text[strlen(text) - 1] : '\n') << "each line ends";
    return lines;
  }

  char* dir = nullptr;
};

TEST_F(RdsLog, TheFirstItemOpensAFileNamedByDateFrequencyAndTime) {
  // The file name holds the time to the second, so the clock is read on both sides of the feed. If
  // it ticks from 12:00:00 to 12:00:01 in between, either name is accepted.
  GDateTime* before = g_date_time_new_now_local();
  ui_test_feed("P3201");
  GDateTime* after = g_date_time_new_now_local();
  auto list = files();
  ASSERT_EQ(1u, list.size());
  bool named = false;
  for (GDateTime* t : {before, after}) {
    g_autofree char* name = g_date_time_format(t, "%Y-%m-%d/87500-%H%M%S.txt");
    named = named || list[0] == name;
  }
  g_date_time_unref(before);
  g_date_time_unref(after);
  EXPECT_TRUE(named) << list[0];
  EXPECT_EQ(Lines{"PI\t3201"}, records());
}

TEST_F(RdsLog, RecordsAsWritten) {
  log_pi(0x3201, 0);
  log_pi(0x3201, 2);
  log_pi(0x00A5, 1);
  log_ps("RADIO 1 ", 0);
  log_ps("RADIO 1 ", 0);  // unchanged: not written again
  log_ps("RADIO 1 ", 1);  // the same text with errors is new
  log_ps("RADIO 1 ", 1);
  log_rt(0, "Now playing");
  log_rt(0, "Now playing");
  // The two texts are cached apart: the second one is written although the first already holds the
  // same words.
  log_rt(1, "Now playing");
  log_pty("Pop Music");
  log_ecc("FI", 0xE1);
  log_ecc("??", 0xE3);
  log_af("95.0");
  EXPECT_EQ((Lines{"PI\t3201", "PI\t3201\t??", "PI\t00A5\t?", "PS\tRADIO 1 ", "PS\tRADIO 1 \t?",
                   "RT1\tNow playing", "RT2\tNow playing", "PTY\tPop Music", "ECC\tFI",
                   "ECC\t?? (E3)", "AF\t95.0"}),
            records());
}

TEST_F(RdsLog, BlankTextsAreNotWrittenFirst) {
  log_ps("        ", 1);  // equals the fresh cache, errors and all
  log_rt(0, std::string(64, ' ').c_str());
  log_rt(1, "A");
  log_ps("        ", 0);  // the same blanks without errors are news
  EXPECT_EQ((Lines{"RT2\tA", "PS\t        "}), records());
}

TEST_F(RdsLog, SpacesReplacedInTextsComparedBeforeReplacing) {
  conf.logs.replace_spaces = TRUE;
  log_ps("RADIO 1 ", 0);
  log_ps("RADIO_1_", 0);  // differs before replacement, so written
  log_rt(0, "a b");
  log_pty("Pop Music");  // names are left alone
  // The two equal PS records are the proof: had the cache held the replaced text, the second call
  // would have matched it and been dropped.
  EXPECT_EQ((Lines{"PS\tRADIO_1_", "PS\tRADIO_1_", "RT1\ta_b", "PTY\tPop Music"}), records());

  struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {" ", "_"}, {"a  b", "a__b"}, {"ab", "ab"}};
  for (const auto& c : cases) {
    g_autofree char* copy = replace_spaces(c.in);
    EXPECT_STREQ(c.out, copy);
  }
}

TEST_F(RdsLog, AFrequencyChangeStartsANewFile) {
  log_pi(0x3201, 0);
  ui_test_feed("T95000");
  log_pi(0x6201, 0);
  log_cleanup();
  auto list = files();
  ASSERT_EQ(2u, list.size());
  int with_87500 = 0, with_95000 = 0;
  for (const auto& f : list) {
    // The slash and the dash pin the match to the frequency part of the name, so digits of the
    // date or time cannot count as a hit.
    with_87500 += f.find("/87500-") != std::string::npos;
    with_95000 += f.find("/95000-") != std::string::npos;
  }
  EXPECT_EQ(1, with_87500);
  EXPECT_EQ(1, with_95000);
}

TEST_F(RdsLog, AVisitWithoutRdsLeavesNoFile) {
  ui_test_feed({"Ss40.0,0,0", "T95000", "T87500"});
  EXPECT_TRUE(files().empty());
}

TEST_F(RdsLog, SwitchingOffClosesAtTheNextItemAndOnOpensAgain) {
  log_ps("RADIO 1 ", 0);
  conf.logs.rds_logging = FALSE;
  log_pi(0x3201, 0);  // closes the file, is not written
  auto list = files();
  ASSERT_EQ(1u, list.size());
  g_autofree char* path = g_build_filename(dir, list[0].c_str(), nullptr);
  g_autofree char* text = nullptr;
  // Read without log_cleanup(), so the line can only be complete here if the refused item itself
  // closed the file.
  ASSERT_TRUE(g_file_get_contents(path, &text, nullptr, nullptr));
  EXPECT_NE(nullptr, strstr(text, "\tPS\tRADIO 1 \n")) << "closed, so on disk";
  EXPECT_EQ(nullptr, strstr(text, "PI"));

  conf.logs.rds_logging = TRUE;
  log_ps("RADIO 1 ", 0);  // a fresh file's cache: written again
  Lines all;
  // Counted over all files because both openings may fall within one second and then share a name.
  for (const auto& f : files()) {
    g_autofree char* p = g_build_filename(dir, f.c_str(), nullptr);
    g_autofree char* t = nullptr;
    log_cleanup();
    g_file_get_contents(p, &t, nullptr, nullptr);
    // Stepping one character past the match keeps strstr from finding the same record again.
    for (const char* s = t; (s = strstr(s, "\tPS\t")); s++) all.push_back("PS");
  }
  EXPECT_EQ((Lines{"PS", "PS"}), all);
}

TEST_F(RdsLog, AnUnusableDirectoryShowsTheMessageOnEveryItem) {
  g_autofree char* blocker = g_build_filename(dir, "file", nullptr);
  ASSERT_TRUE(g_file_set_contents(blocker, "", 0, nullptr));
  // A path below a regular file cannot be created even by root, whom mere permission bits would
  // not stop.
  g_autofree char* inside = g_build_filename(blocker, "logs", nullptr);
  conf_update_string(&conf.logs.log_dir, g_strdup(inside));
  const std::string message = "<b>Failed to create a log. Check logging directory in settings.</b>";
  for (int i = 0; i < 3; i++) {
    // Cleared before each attempt, or the message left by the previous one would satisfy the
    // check.
    gtk_label_set_text(GTK_LABEL(ui.l_clock), "");
    log_pi(0x3201, 0);
    EXPECT_EQ(message, markup_of(ui.l_clock)) << "attempt " << i;
  }
  gtk_label_set_text(GTK_LABEL(ui.l_clock), "");
  log_ps("RADIO 1 ", 0);
  EXPECT_EQ(message, markup_of(ui.l_clock));

  conf_update_string(&conf.logs.log_dir, g_strdup(dir));  // mended: the next item opens
  log_pi(0x3201, 0);
  EXPECT_EQ(Lines{"PI\t3201"}, records());
}

// The file stays open for the visit; a timer puts the lines on the disk, so a
// program that is killed loses about a second at most.
TEST_F(RdsLog, LinesReachTheDiskWithinASecondWhileTheFileIsOpen) {
  log_pi(0x3201, 0);
  log_ps("RADIO 1 ", 0);
  ASSERT_EQ(1u, files().size());
  g_autofree char* path = g_build_filename(dir, files()[0].c_str(), nullptr);
  std::string text;
  EXPECT_TRUE(main_loop_pump_until(
      [&] {
        // The file is read afresh on every round, and log_cleanup() is not called, since closing
        // would write the lines out and hide a timer that never fires.
        g_autofree char* t = nullptr;
        g_file_get_contents(path, &t, nullptr, nullptr);
        text = t ? t : "";
        return text.find("\tPS\tRADIO 1 \n") != std::string::npos;
      },
      3000))
      << "on disk: " << text;
  EXPECT_NE(std::string::npos, text.find("\tPI\t3201\n"));
}

// The folder removed, or moved away and made anew, under the open file: the
// log goes on by its path and says so.
TEST_F(RdsLog, AFolderRemovedOrReplacedIsFollowedByThePath) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    log_pi(0x3201, 0);
    ASSERT_EQ(1u, files().size());
    const std::string name = files()[0];
    g_autofree char* path = g_build_filename(dir, name.c_str(), nullptr);
    g_autofree char* day = g_path_get_dirname(path);
    if (replaced) {
      g_autofree char* away = g_strconcat(day, ".old", nullptr);
      // The open file moves along with its folder, so writes through the old handle would land
      // under ".old" and never appear at path.
      ASSERT_EQ(0, g_rename(day, away));
      ASSERT_EQ(0, g_mkdir(day, 0755));
    } else {
      g_autofree char* command = g_strdup_printf("rm -rf '%s'", day);
      // The open file loses its name but can still be written to, so a successful write alone does
      // not show that the log is reachable.
      ASSERT_EQ(0, system(command));
    }
    log_ps("NEW NAME", 0);
    std::string text;
    EXPECT_TRUE(main_loop_pump_until(
        [&] {
          g_autofree char* t = nullptr;
          g_file_get_contents(path, &t, nullptr, nullptr);
          text = t ? t : "";
          return text.find("\tPS\tNEW NAME\n") != std::string::npos;
        },
        3000))
        << "at " << path << ": " << text;
    EXPECT_NE(std::string::npos, text_of(ui.l_clock).find(path)) << text_of(ui.l_clock);
    // Closing and emptying the directory lets the second round find exactly one file again, and
    // its fresh cache accepts the same "NEW NAME" once more.
    log_cleanup();
    g_autofree char* command = g_strdup_printf("rm -rf '%s'/*", dir);
    ASSERT_EQ(0, system(command));
  }
}

TEST_F(RdsLog, TheDefaultDirectoryIsInTheUsersDataDirectory) {
  conf_update_string(&conf.logs.log_dir, g_strdup(""));
  g_autofree char* expected = g_build_filename(g_get_user_data_dir(), "tuvex", "logs", nullptr);
  g_autofree char* actual = log_directory();
  EXPECT_STREQ(expected, actual);
  conf_update_string(&conf.logs.log_dir, g_strdup("/somewhere/else"));
  // The setting is looked up at each call, so the change shows at once, and each returned string
  // is released by the caller.
  g_autofree char* set = log_directory();
  EXPECT_STREQ("/somewhere/else", set);
}

}  // namespace
