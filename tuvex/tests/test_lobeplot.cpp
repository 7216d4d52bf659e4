// The pattern button and the link to lobeplot, with a stand-in for lobeplot:
// a script that writes down its arguments and copies everything it is sent
// into a file named after its process id, so the tests see the bytes that
// went through the pipe. Clicks go through the button itself.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <cstdlib>
#include <string>
#include <vector>

#include "conf.h"
#include "lobeplot.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "ui.h"

namespace {

void write_script(const std::string& path, const std::string& body) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), ("#!/bin/sh\n" + body).c_str(), -1, nullptr));
  ASSERT_EQ(0, chmod(path.c_str(), 0755));
}

// Waits, without running the main loop, until a child has ended (a zombie
// not yet reaped).
bool wait_gone(GPid pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 500; i++) {
    std::string stat = read_file(path);
    size_t end = stat.rfind(')');
    if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z') return true;
    g_usleep(10 * 1000);
  }
  return false;
}

bool pressed() { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_pattern)); }
bool highlighted() { return has_class(ui.b_pattern, "tuvex-action"); }
void click() { gtk_button_clicked(GTK_BUTTON(ui.b_pattern)); }

class Lobeplot : public UiTest {
 protected:
  static void SetUpTestSuite() {
    UiTest::SetUpTestSuite();
    // As the program does at start: a reader that went away is an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
  }

  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    dir = make_temp_dir("tuvex-lobeplot-XXXXXX");
    ASSERT_FALSE(dir.empty());
    stand_in = dir + "/lobeplot";
    write_script(stand_in, R"(printf '%s\n' "$*" >>")" + dir + "/args\"\nexec cat >>\"" + dir +
                               "/stream.$$\"\n");
    lobeplot_program = stand_in.c_str();
    conf.interface.dark_theme = FALSE;
    ui_test_feed("T93400");
  }

  void TearDown() override {
    if (have_window) {
      end_child();
      lobeplot_program = nullptr;
      conf.interface.dark_theme = FALSE;
      ui_test_feed("T87500");
      remove_tree(dir);
    }
    UiTest::TearDown();
  }

  // Ends the running child as a closed window would, and waits for the link to notice.
  void end_child() {
    GPid pid = lobeplot_pid();
    if (!pid) return;
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    EXPECT_TRUE(main_loop_pump_until([] { return lobeplot_pid() == 0; }, 5000))
        << "the child's exit was not seen";
  }

  std::string stream_of(GPid pid) { return read_file(dir + "/stream." + std::to_string(pid)); }

  // Waits until the child has copied text ending in tail, and returns all of it.
  std::string stream_until(GPid pid, const std::string& tail) {
    std::string text;
    main_loop_pump_until(
        [&] {
          text = stream_of(pid);
          return text.size() >= tail.size() &&
                 text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
        },
        5000);
    return text;
  }

  std::string dir, stand_in;
};

TEST_F(Lobeplot, StartedWithTheThemeOption) {
  if (!have_window) return;
  const struct {
    gboolean dark;
    const char* args;
  } cases[] = {{FALSE, "-i"}, {TRUE, "-id"}};
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    conf.interface.dark_theme = c.dark;
    click();
    ASSERT_NE(0, lobeplot_pid());
    expected += std::string(c.args) + "\n";
    EXPECT_TRUE(main_loop_pump_until([&] { return read_file(dir + "/args") == expected; }, 5000))
        << read_file(dir + "/args");
    end_child();
  }
}

TEST_F(Lobeplot, ClicksStartTheProgramThenMeasurementsAndKeepTheButtonPressed) {
  if (!have_window) return;
  // Click by click: what the link writes and how the button looks after it.
  const struct {
    const char* written;
    bool highlighted;
  } clicks[] = {
      {"", false},                     // starts the child
      {"START\nFREQ 93400\n", true},   // starts a measurement
      {"STOP\n", false},               // stops it
      {"START\nFREQ 101100\n", true},  // the next one, at the frequency tuned now
      {"STOP\n", false},
  };
  std::string expected;
  GPid pid = 0;
  for (size_t i = 0; i < G_N_ELEMENTS(clicks); i++) {
    SCOPED_TRACE("click " + std::to_string(i + 1));
    if (i == 3) ui_test_feed("T101100");
    click();
    if (i == 0) pid = lobeplot_pid();
    ASSERT_NE(0, pid);
    EXPECT_EQ(pid, lobeplot_pid()) << "one child for all the clicks";
    EXPECT_TRUE(pressed());
    EXPECT_EQ(clicks[i].highlighted, highlighted());
    expected += clicks[i].written;
    EXPECT_EQ(expected, stream_until(pid, expected));
  }
}

TEST_F(Lobeplot, LevelsArePushedWithTwoDecimalsOnlyWhileMeasuring) {
  if (!have_window) return;
  ui_test_feed("Sm40");  // no child
  click();
  GPid pid = lobeplot_pid();
  ASSERT_NE(0, pid);
  ui_test_feed("Sm41.5");  // child idle
  click();
  ui_test_feed({"Ss45.5,12,3", "Sm7", "Sm-1.25", "Sm12.345", "Sm0.004"});
  click();
  ui_test_feed("Sm50");  // stopped
  click();
  ui_test_feed("Sm51");
  const std::string expected =
      "START\nFREQ 93400\nPUSH 45.50\nPUSH 7.00\nPUSH -1.25\nPUSH 12.35\nPUSH 0.00\nSTOP\n"
      "START\nFREQ 93400\nPUSH 51.00\n";
  EXPECT_EQ(expected, stream_until(pid, expected));
}

TEST_F(Lobeplot, ClosingLobeplotWhileMeasuringReleasesTheButton) {
  if (!have_window) return;
  click();
  click();
  GPid first = lobeplot_pid();
  ASSERT_NE(0, first);
  ASSERT_TRUE(highlighted());
  ui_test_feed("Sm45");
  stream_until(first, "PUSH 45.00\n");
  kill(first, SIGTERM);  // the user closes lobeplot's window
  // Gone, but its exit not seen yet: the write into the broken pipe is ignored.
  ASSERT_TRUE(wait_gone(first));
  ui_test_feed("Sm47");
  EXPECT_EQ(first, lobeplot_pid());
  ASSERT_TRUE(main_loop_pump_until([] { return lobeplot_pid() == 0; }, 5000));
  EXPECT_FALSE(pressed());
  EXPECT_FALSE(highlighted());
  EXPECT_EQ("START\nFREQ 93400\nPUSH 45.00\n", stream_of(first)) << "no STOP after the exit";
  ui_test_feed("Sm46");  // no child: nothing to write to

  // The next click starts a fresh child and writes nothing; the one after
  // starts a measurement in it.
  click();
  GPid second = lobeplot_pid();
  ASSERT_NE(0, second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(pressed());
  EXPECT_FALSE(highlighted());
  click();
  EXPECT_TRUE(highlighted());
  const std::string expected = "START\nFREQ 93400\n";
  EXPECT_EQ(expected, stream_until(second, expected));
  EXPECT_EQ("-i\n-i\n", read_file(dir + "/args"));
}

TEST_F(Lobeplot, MissingProgramIsReportedAndReleasesTheButton) {
  if (!have_window) return;
  std::string missing = dir + "/no-such-lobeplot";
  lobeplot_program = missing.c_str();
  click();
  EXPECT_EQ(0, lobeplot_pid());
  EXPECT_FALSE(pressed());
  EXPECT_FALSE(highlighted());
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ(GTK_MESSAGE_ERROR, ui_test_messages()[0].type);
  EXPECT_EQ("Antenna pattern", ui_test_messages()[0].title);
  EXPECT_EQ(
      "Failed to run lobeplot.\nMake sure it is installed or available the same directory as "
      "tuvex.",
      ui_test_messages()[0].text);
  // Once it is there, the next click starts it.
  lobeplot_program = stand_in.c_str();
  click();
  EXPECT_NE(0, lobeplot_pid());
  EXPECT_TRUE(pressed());
}

// A child that stops reading (stopped here, as a hung or suspended program
// would be) never holds up the main loop: samples queue up to the bound and
// are dropped beyond it with one line of diagnostics, the lines that do
// arrive are whole and in order, and STOP is never dropped.
TEST_F(Lobeplot, ChildThatStopsReadingNeverBlocksAndDropsSamplesBeyondTheBound) {
  if (!have_window) return;
  click();
  GPid pid = lobeplot_pid();
  ASSERT_NE(0, pid);
  click();
  stream_until(pid, "FREQ 93400\n");
  ASSERT_EQ(0, kill(pid, SIGSTOP));

  // Far more than the pipe and the bound hold together ("PUSH 12345.00\n": 14 bytes).
  constexpr int pushed = 40000;
  testing::internal::CaptureStdout();
  for (int i = 0; i < pushed; i++) lobeplot_push(static_cast<float>(i));
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ("lobeplot: not reading, signal samples dropped\n", said);
  click();  // STOP, queued behind the samples
  EXPECT_FALSE(highlighted());

  ASSERT_EQ(0, kill(pid, SIGCONT));
  std::string text = stream_until(pid, "STOP\n");
  std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("START", lines[0]);
  EXPECT_EQ("FREQ 93400", lines[1]);
  EXPECT_EQ("STOP", lines.back());
  size_t samples = lines.size() - 3;
  for (size_t i = 0; i < samples; i++) {
    if (lines[i + 2] != "PUSH " + std::to_string(i) + ".00") {
      ADD_FAILURE() << "line " << i + 2 << ": " << lines[i + 2];
      break;
    }
  }
  EXPECT_LT(samples, static_cast<size_t>(pushed)) << "nothing was dropped";
  EXPECT_GE(samples * 14, LOBEPLOT_BACKLOG) << "the bound held fewer samples than it should";

  // Once the queue has drained, samples flow again, and a new stall is reported again.
  click();
  ui_test_feed("Sm33");
  stream_until(pid, "PUSH 33.00\n");
  ASSERT_EQ(0, kill(pid, SIGSTOP));
  testing::internal::CaptureStdout();
  for (int i = 0; i < pushed; i++) lobeplot_push(1.0f);
  EXPECT_EQ("lobeplot: not reading, signal samples dropped\n",
            testing::internal::GetCapturedStdout());
}

// Where lobeplot is looked for: beside the program, then on the executable path.
TEST(LobeplotFind, BesideTheProgramFirstThenOnThePath) {
  std::string root = make_temp_dir("tuvex-find-XXXXXX");
  ASSERT_FALSE(root.empty());
  const std::string exe_dir = root + "/bin", path_dir = root + "/path";
  const std::string beside = exe_dir + "/lobeplot", on_path = path_dir + "/lobeplot";
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";

  enum { MISSING, PROGRAM, NOT_EXECUTABLE, FOLDER };
  const struct {
    const char* name;
    int beside, on_path;
    const std::string* found;  // null: not found
  } cases[] = {
      {"both", PROGRAM, PROGRAM, &beside},
      {"beside only", PROGRAM, MISSING, &beside},
      {"path only", MISSING, PROGRAM, &on_path},
      {"beside not executable", NOT_EXECUTABLE, PROGRAM, &on_path},
      {"beside a folder", FOLDER, PROGRAM, &on_path},
      {"nowhere", MISSING, MISSING, nullptr},
      {"nothing executable", NOT_EXECUTABLE, NOT_EXECUTABLE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cmd = "rm -rf '" + exe_dir + "' '" + path_dir + "'";
    ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, nullptr, nullptr));
    g_mkdir_with_parents(exe_dir.c_str(), 0755);
    g_mkdir_with_parents(path_dir.c_str(), 0755);
    for (auto [kind, file] : {std::pair{c.beside, beside}, std::pair{c.on_path, on_path}}) {
      if (kind == FOLDER) mkdir(file.c_str(), 0755);
      if (kind != PROGRAM && kind != NOT_EXECUTABLE) continue;
      ASSERT_TRUE(g_file_set_contents(file.c_str(), "#!/bin/sh\n", -1, nullptr));
      chmod(file.c_str(), kind == PROGRAM ? 0755 : 0644);
    }
    g_setenv("PATH", path_dir.c_str(), TRUE);
    char* found = lobeplot_find(exe_dir.c_str());
    g_setenv("PATH", old_path.c_str(), TRUE);
    if (c.found)
      EXPECT_STREQ(c.found->c_str(), found);
    else
      EXPECT_EQ(nullptr, found) << found;
    g_free(found);
  }
  remove_tree(root);
}

// The build keeps a link to lobeplot beside tuvex and its tests, so the
// running program finds the lobeplot built with it.
TEST(LobeplotFind, FindsTheBuiltProgramBesideItself) {
  char* found = lobeplot_find(nullptr);
  ASSERT_NE(nullptr, found);
  char* real = realpath(found, nullptr);
  EXPECT_STREQ(BUILD_DIR "/lobeplot/lobeplot", real) << found;
  free(real);
  g_free(found);
}

}  // namespace
