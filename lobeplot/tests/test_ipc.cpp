// The control stream through real pipes: in-process on the main loop, and against the
// lobeplot program itself.

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pattern-data.h"
#include "pattern-ipc.h"
#include "pattern-signal.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "support/display.h"
#include "support/pump.h"

namespace {

// The stream on a pipe, with the replies collected in memory.
class StreamTest : public ::testing::Test {
 protected:
  // Builds a project and a pipe, then starts the stream on the read end. READY has to be there
  // when pattern_ipc_init_fd returns, since the main loop has not run yet.
  void SetUp() override {
    p = pattern_new();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    read_fd = fds[0];
    write_fd = fds[1];
    // Writer and reader share one thread, so a blocking write of more than the pipe holds would
    // wait forever for a main loop that cannot run.
    fcntl(write_fd, F_SETFL, fcntl(write_fd, F_GETFL) | O_NONBLOCK);
    // out_buf and out_len are brought up to date by a flush or close, and the buffer may move as
    // it grows, so neither may be used without flushing first.
    out = open_memstream(&out_buf, &out_len);
    pattern_ipc_init_fd(p, read_fd, out);
    ASSERT_EQ(replies(), std::vector<std::string>{"READY"});
  }
  // BYE is written by the cleanup, so `out` must stay open until that has been checked. The memory
  // buffer is freed after fclose, which may still touch it, and the project goes last.
  void TearDown() override {
    if (write_fd >= 0) close(write_fd);
    pattern_ipc_cleanup();
    fflush(out);
    EXPECT_EQ(replies().back(), "BYE");
    fclose(out);
    free(out_buf);
    pattern_free(p);
  }

  // Every reply written so far.
  std::vector<std::string> replies() {
    // Without the flush the buffer and length could lag behind what the stream has written.
    fflush(out);
    std::vector<std::string> lines;
    std::string all(out_buf ? out_buf : "", out_len), line;
    for (char c : all) {
      // Only a newline completes a reply; an unfinished tail is left out. The text is parsed from
      // the start on each call, so callers tell new replies by comparing counts.
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  // Writes the text and runs the main loop until `expect` more replies are there.
  std::vector<std::string> send(const std::string& text, size_t expect) {
    size_t before = replies().size();
    // Texts longer than the pipe holds go in while the loop takes them out.
    size_t done = 0;
    pump_until([&] {
      if (done < text.size()) {
        ssize_t n = write(write_fd, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
      }
      return done == text.size() && replies().size() >= before + expect;
    });
    EXPECT_EQ(done, text.size());
    std::vector<std::string> all = replies();
    return {all.begin() + static_cast<long>(before), all.end()};
  }

  // Returns the last reply. "(none)" equals no real reply, so a timeout shows up as a readable
  // mismatch.
  std::string send_line(const std::string& line) {
    auto r = send(line + "\n", 1);
    return r.empty() ? "(none)" : r.back();
  }

  void end_of_input() {
    close(write_fd);
    write_fd = -1;
    pump_until([] { return !pattern_ipc_running(); });
    // Give the loop a few more turns: nothing more may come.
    for (int i = 0; i < 20; i++) g_main_context_iteration(nullptr, FALSE);
  }

  // Still the last measurement after STOP or the end of input, which is why tests can inspect it
  // then.
  pattern_data_t* current() { return pattern_get_current(p); }
  pattern_signal_t* signal() { return pattern_data_get_signal(current()); }
  // A null parent counts the top-level rows, one per curve.
  int rows() {
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(pattern_get_model(p)), nullptr);
  }

  pattern_t* p = nullptr;
  int read_fd = -1, write_fd = -1;
  FILE* out = nullptr;
  char* out_buf = nullptr;
  size_t out_len = 0;
};

TEST_F(StreamTest, StartInAnyCase) {
  for (const char* word : {"START", "start", "StArT"}) {
    EXPECT_EQ(send_line(word), "OK") << word;
    ASSERT_NE(current(), nullptr);
    EXPECT_STREQ(pattern_data_get_name(current()), "Measurement");
  }
  // No STOP in between: each START adds a row of its own, even while the one before is still
  // running.
  EXPECT_EQ(rows(), 3);
}

TEST_F(StreamTest, CommandsBeforeStartAreRefused) {
  for (const char* line :
       {"STOP", "PUSH 1", "NAME x", "FREQ 94100", "COLOR red", "AVG 1", "FILL 1", "REV 1"})
    EXPECT_EQ(send_line(line), "ERROR") << line;
  EXPECT_EQ(rows(), 0);
}

TEST_F(StreamTest, CommandsAndReplies) {
  ASSERT_EQ(send_line("START"), "OK");
  // The steps share one measurement and build on each other, so their order counts: "PUSH -12.5"
  // leaves one sample and "push 40" two. Bad numbers are not treated alike: "FREQ x" is refused
  // and leaves 0, whereas "AVG x" is accepted as 0 and "AVG 99" is cut to 10. NAME without an
  // argument clears the name, and a leading blank makes a command unknown.
  struct {
    const char* line;
    const char* reply;
    std::function<void(pattern_data_t*)> check;
  } steps[] = {
      {"PUSH", "ERROR", [](pattern_data_t* d) { EXPECT_EQ(pattern_signal_count(d->signal), 0); }},
      {"PUSH abc", "ERROR", nullptr},
      {"PUSH nan", "ERROR", nullptr},
      {"PUSH inf", "ERROR", nullptr},
      {"PUSH -12.5", "OK",
       [](pattern_data_t* d) {
         ASSERT_EQ(pattern_signal_count(d->signal), 1);
         EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(d->signal, 0), -12.5);
       }},
      {"push 40", "OK", [](pattern_data_t* d) { EXPECT_EQ(pattern_signal_count(d->signal), 2); }},
      {"FREQ", "ERROR", nullptr},
      {"FREQ x", "ERROR", [](pattern_data_t* d) { EXPECT_EQ(pattern_data_get_freq(d), 0); }},
      {"FREQ 94100", "OK", [](pattern_data_t* d) { EXPECT_EQ(pattern_data_get_freq(d), 94100); }},
      {"NAME Dipole north  side", "OK",
       [](pattern_data_t* d) { EXPECT_STREQ(pattern_data_get_name(d), "Dipole north  side"); }},
      {"NAME", "OK", [](pattern_data_t* d) { EXPECT_STREQ(pattern_data_get_name(d), ""); }},
      {"AVG 99", "OK", [](pattern_data_t* d) { EXPECT_EQ(pattern_signal_get_avg(d->signal), 10); }},
      {"AVG x", "OK", [](pattern_data_t* d) { EXPECT_EQ(pattern_signal_get_avg(d->signal), 0); }},
      {"AVG", "ERROR", nullptr},
      {"FILL 2", "OK", [](pattern_data_t* d) { EXPECT_TRUE(pattern_data_get_fill(d)); }},
      {"FILL 0", "OK", [](pattern_data_t* d) { EXPECT_FALSE(pattern_data_get_fill(d)); }},
      {"FILL", "ERROR", nullptr},
      {"REV 1", "OK", [](pattern_data_t* d) { EXPECT_TRUE(pattern_signal_get_rev(d->signal)); }},
      {"REV 0", "OK", [](pattern_data_t* d) { EXPECT_FALSE(pattern_signal_get_rev(d->signal)); }},
      {"REV", "ERROR", nullptr},
      {"COLOR #00ff00", "OK",
       [](pattern_data_t* d) {
         const GdkRGBA* c = pattern_data_get_color(d);
         EXPECT_DOUBLE_EQ(c->green, 1.0);
         EXPECT_DOUBLE_EQ(c->red, 0.0);
       }},
      {"COLOR rgb(255,0,0)", "OK",
       [](pattern_data_t* d) { EXPECT_DOUBLE_EQ(pattern_data_get_color(d)->red, 1.0); }},
      {"COLOR nonsense", "ERROR", nullptr},
      {"COLOR", "ERROR", nullptr},
      {"BOGUS", "ERROR", nullptr},
      {"", "ERROR", nullptr},
      {"   ", "ERROR", nullptr},
      {" PUSH 1", "ERROR", nullptr},
      {"STOP", "OK",
       [](pattern_data_t* d) { EXPECT_TRUE(pattern_signal_get_finished(d->signal)); }},
      {"PUSH 40", "ERROR", nullptr},
      {"STOP", "ERROR", nullptr},
  };
  // Taken once: the curve stays in the project after STOP, so the pointer is good for the last
  // steps too.
  pattern_data_t* d = current();
  for (const auto& s : steps) {
    EXPECT_EQ(send_line(s.line), s.reply) << "'" << s.line << "'";
    // Steps with nullptr check the reply alone.
    if (s.check) s.check(d);
  }
  // False although the stream still answers: this tells whether a measurement is running, not
  // whether the input is open.
  EXPECT_FALSE(pattern_ipc_running());
}

TEST_F(StreamTest, SecondStartFinishesTheFirst) {
  // The second START stands in for a STOP. "PUSH 1" goes to the first curve and "PUSH 2" to the
  // second, so each ends up with one sample.
  auto r = send("START\nPUSH 1\nSTART\nPUSH 2\n", 4);
  EXPECT_EQ(r, (std::vector<std::string>{"OK", "OK", "OK", "OK"}));
  ASSERT_EQ(rows(), 2);
  GtkTreeModel* m = GTK_TREE_MODEL(pattern_get_model(p));
  GtkTreeIter it;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(m, &it));
  pattern_data_t* first = nullptr;
  gtk_tree_model_get(m, &it, PATTERN_COLUMN_DATA, &first, -1);
  EXPECT_TRUE(pattern_signal_get_finished(first->signal));
  EXPECT_EQ(pattern_signal_count(first->signal), 1);
  // The first row is the older curve; the current one must be the new row.
  EXPECT_NE(current(), first);
  EXPECT_FALSE(pattern_signal_get_finished(signal()));
  EXPECT_EQ(pattern_signal_count(signal()), 1);
}

TEST_F(StreamTest, CrLfLines) {
  // The carriage return has to go before the argument is used, or the name would be "crlf" with a
  // trailing control character.
  auto r = send("START\r\nNAME crlf\r\nPUSH 1.5\r\nSTOP\r\n", 4);
  EXPECT_EQ(r, (std::vector<std::string>{"OK", "OK", "OK", "OK"}));
  EXPECT_STREQ(pattern_data_get_name(current()), "crlf");
  ASSERT_EQ(pattern_signal_count(signal()), 1);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(signal(), 0), 1.5);
}

TEST_F(StreamTest, LinesSplitAcrossWrites) {
  // Without a newline there is no command yet, hence no reply; "RT" and its newline complete
  // START.
  auto r = send("STA", 0);
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(send_line("RT"), "OK");
}

TEST_F(StreamTest, EndOfInputWhileMeasuringClosesTheCurve) {
  auto r = send("START\nPUSH 1\nPUSH 2\n", 3);
  ASSERT_EQ(r.size(), 3u);
  // Counted here so that a late reply to the closing of the pipe would show as a difference below.
  size_t before = replies().size();
  end_of_input();
  EXPECT_EQ(replies().size(), before);  // no reply
  EXPECT_FALSE(pattern_ipc_running());
  EXPECT_TRUE(pattern_signal_get_finished(signal()));
  EXPECT_EQ(rows(), 1);
}

// One rule for samples: PUSH refuses what is no level, as the files turn it into a gap.
TEST_F(StreamTest, PushRefusesWhatIsNoLevel) {
  ASSERT_EQ(send_line("START"), "OK");
  // The limits themselves are allowed: 1000 and -1000 pass, 1000.01 does not. 1e400 is beyond the
  // range of a double and is refused like infinity. The two accepted values give the count of 2 at
  // the end.
  struct {
    const char* line;
    const char* reply;
  } cases[] = {{"PUSH 1000", "OK"},      {"PUSH -1000", "OK"},    {"PUSH 1000.01", "ERROR"},
               {"PUSH -1e308", "ERROR"}, {"PUSH 1e400", "ERROR"}, {"PUSH -inf", "ERROR"},
               {"PUSH nan", "ERROR"}};
  for (const auto& c : cases) EXPECT_EQ(send_line(c.line), c.reply) << c.line;
  EXPECT_EQ(pattern_signal_count(signal()), 2);
}

TEST_F(StreamTest, PushRefusedOnceTheProjectIsFull) {
  // The limit covers the samples of the whole project. This curve takes all places but one, so the
  // new measurement can store "PUSH 1" and nothing after it. `samples` and `count` are set
  // directly and have to agree.
  pattern_signal_t* s = pattern_signal_new();
  s->samples.assign(PATTERN_SIGNAL_MAX_SAMPLES - 1, -20.0);
  s->count = PATTERN_SIGNAL_MAX_SAMPLES - 1;
  pattern_add(p, pattern_data_new(s));
  ASSERT_EQ(send_line("START"), "OK");
  EXPECT_EQ(send_line("PUSH 1"), "OK");
  EXPECT_EQ(send_line("PUSH 2"), "ERROR");
  EXPECT_EQ(pattern_signal_count(signal()), 1);
}

// A project that holds as many patterns as it may takes no new measurement: START ends the
// running one and is refused, and so are the PUSHes after it.
TEST_F(StreamTest, StartRefusedOnceTheProjectHoldsAllItsPatterns) {
  while (rows() < PATTERN_MAX_PATTERNS - 1) pattern_add(p, pattern_data_new(pattern_signal_new()));
  ASSERT_EQ(send_line("START"), "OK");
  EXPECT_EQ(send_line("PUSH 1"), "OK");
  pattern_data_t* last = current();
  EXPECT_EQ(send_line("START"), "ERROR");
  EXPECT_EQ(send_line("PUSH 2"), "ERROR");
  EXPECT_FALSE(pattern_ipc_running());
  EXPECT_TRUE(pattern_signal_get_finished(pattern_data_get_signal(last)));
  EXPECT_EQ(rows(), PATTERN_MAX_PATTERNS);
}

// A line longer than 64 KiB is answered ERROR as soon as it is that long, and skipped to
// its end; the lines after it are handled as usual.
TEST_F(StreamTest, OverlongLinesAreAnsweredAndSkipped) {
  ASSERT_EQ(send_line("START"), "OK");
  // "NAME " is 5 characters, so the line is 65536 long without its newline, the longest that is
  // accepted.
  std::string name = "NAME " + std::string(65536 - 5, 'n');
  EXPECT_EQ(send_line(name), "OK") << "exactly 64 KiB is still a line";
  EXPECT_EQ(send(std::string(200000, 'x'), 1), std::vector<std::string>{"ERROR"})
      << "answered before its end";
  // These characters continue the line already answered above, so they bring no second ERROR; the
  // newline ends it and PUSH is the next command.
  EXPECT_EQ(send(std::string(100000, 'x') + "\nPUSH 3\n", 1), std::vector<std::string>{"OK"});
  // Here the line has 70005 characters and is dropped as a whole, so the name is never set from
  // its beginning.
  EXPECT_EQ(send("NAME " + std::string(70000, 'y') + "\nNAME short\n", 2),
            (std::vector<std::string>{"ERROR", "OK"}));
  EXPECT_STREQ(pattern_data_get_name(current()), "short");
  ASSERT_EQ(pattern_signal_count(signal()), 1);
  EXPECT_EQ(pattern_signal_get_sample_raw(signal(), 0), 3);
}

TEST(StreamInit, ClosedDescriptorSaysError) {
  pattern_t* p = pattern_new();
  char* buf = nullptr;
  size_t len = 0;
  // Opened before the pipe is closed: anything that opened a descriptor after the close could get
  // the same number and make it valid again.
  FILE* out = open_memstream(&buf, &len);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  pattern_ipc_init_fd(p, fds[0], out);
  pattern_ipc_cleanup();  // nothing to close: no BYE either
  fclose(out);
  EXPECT_EQ(std::string(buf, len), "ERROR\n");
  free(buf);
  pattern_free(p);
}

/* With a window: interactive mode follows the measurement. */

class StreamWindowTest : public WithDisplay<StreamTest> {
 protected:
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
    StreamTest::SetUp();
    ui = pattern_ui(p);
  }
  void TearDown() override {
    if (!have_display) return;
    StreamTest::TearDown();  // frees the project and the controller with it
  }
  pattern_ui_t* ui = nullptr;
};

TEST_F(StreamWindowTest, MeasurementIsSelectedAndLocksTheList) {
  // All three replies must be in before the widgets are looked at, since they follow the commands
  // as the main loop handles them.
  ASSERT_EQ(send("START\nFREQ 94100\nNAME live\n", 3).size(), 3u);
  EXPECT_TRUE(ui->interactive);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ui->window->list)), 0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(ui->window->e_name)), "live");
  EXPECT_FALSE(gtk_widget_is_sensitive(ui->window->list));
  EXPECT_FALSE(gtk_widget_is_sensitive(ui->window->b_load));
  // The lock covers choosing and loading curves; the name of the running measurement can still be
  // edited.
  EXPECT_TRUE(gtk_widget_is_sensitive(ui->window->e_name));
  EXPECT_EQ(send_line("STOP"), "OK");
  EXPECT_FALSE(ui->interactive);
  EXPECT_TRUE(gtk_widget_is_sensitive(ui->window->list));
}

// The selector lays out the rows it shows, not every row of the project: a measurement
// and an import among thousands of patterns fill in a handful of cells.
TEST_F(StreamWindowTest, SelectorWorkDoesNotGrowWithThePatterns) {
  for (int i = 0; i < 3000; i++) {
    pattern_signal_t* s = pattern_signal_new();
    for (double v : {-3.0, -1.0, -2.0}) pattern_signal_push(s, v);
    pattern_signal_set_finished(s);
    pattern_data_t* data = pattern_data_new(s);
    pattern_data_set_hide(data, true);  // the plot has no part in this
    pattern_add(p, data);
  }
  auto settle = [] {
    gint64 until = g_get_monotonic_time() + 300000;
    while (g_get_monotonic_time() < until)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  };
  settle();
  int cells = 0;
  g_signal_connect(ui->window->list_cell, "notify::text",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                   &cells);
  ASSERT_EQ(send("START\nPUSH -3\nSTOP\n", 3), (std::vector<std::string>{"OK", "OK", "OK"}));
  settle();
  EXPECT_LT(cells, 100) << "measurement";
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ui->window->list)), 3000);

  cells = 0;
  char* dir = g_dir_make_tmp("selector-XXXXXX", nullptr);
  char* file = g_build_filename(dir, "one.tuvexp", nullptr);
  ASSERT_TRUE(g_file_set_contents(file, "94100\none\n-3\n-1\n-2\n", -1, nullptr));
  GSList* files = g_slist_append(nullptr, file);
  pattern_ui_read(ui, files);
  settle();
  EXPECT_LT(cells, 100) << "import";
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ui->window->list)), 3001);
  g_slist_free(files);
  g_unlink(file);
  g_rmdir(dir);
  g_free(file);
  g_free(dir);
  g_signal_handlers_disconnect_by_data(ui->window->list_cell, &cells);
}

TEST_F(StreamWindowTest, EndOfInputLeavesInteractiveMode) {
  ASSERT_EQ(send("START\nPUSH 1\n", 2).size(), 2u);
  ASSERT_TRUE(ui->interactive);
  // No STOP is sent: losing the input alone must finish the curve and unlock the window.
  end_of_input();
  EXPECT_FALSE(ui->interactive);
  EXPECT_TRUE(pattern_signal_get_finished(signal()));
}

/* The program itself. */

const char* const program = BUILD_DIR "/lobeplot/lobeplot";

struct child_t {
  GPid pid = 0;
  int in = -1, out = -1, err = -1;
  std::string out_buf;

  bool start(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                    nullptr, nullptr, &pid, &in, &out, &err, nullptr);
  }
  void write_text(const std::string& s) const {
    ASSERT_EQ(write(in, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_input() {
    close(in);
    in = -1;
  }
  // The next line of standard output, or "(timeout)".
  std::string line(int timeout_ms = 5000) {
    gint64 deadline = g_get_monotonic_time() + timeout_ms * 1000;
    for (;;) {
      size_t nl = out_buf.find('\n');
      if (nl != std::string::npos) {
        std::string l = out_buf.substr(0, nl);
        out_buf.erase(0, nl + 1);
        return l;
      }
      int left = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
      if (left <= 0) return "(timeout)";
      pollfd pfd{out, POLLIN, 0};
      if (poll(&pfd, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return "(eof)";
      out_buf.append(buf, static_cast<size_t>(n));
    }
  }
  std::string all_stderr() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(err, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  int wait_exit() const {
    int status = 0;
    for (int i = 0; i < 1500; i++) {
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      g_usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  ~child_t() {
    for (int fd : {in, out, err})
      if (fd >= 0) close(fd);
    if (pid) g_spawn_close_pid(pid);
  }
};

TEST(Program, HelpPrintsUsage) {
  child_t c;
  ASSERT_TRUE(c.start({"-h"}));
  c.close_input();
  std::vector<std::string> lines;
  lines.reserve(6);
  for (int i = 0; i < 6; i++) lines.push_back(c.line(3000));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "lobeplot 1.1.1-git - antenna pattern plotting and analysis software",
                       "usage: lobeplot [-i] [-d] project", "options:",
                       "  -i  interactive console mode", "  -d  prefer dark theme", "(eof)"}));
  EXPECT_EQ(c.wait_exit(), 0);
}

// Looks only at DISPLAY and does not initialise GTK here, since the window belongs to the child
// process.
class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  }
};

TEST_F(ProgramWindow, MeasurementExchange) {
  child_t c;
  ASSERT_TRUE(c.start({"-i"}));
  EXPECT_EQ(c.line(), "READY");
  std::string text = "START\nFREQ 94100\n";
  // Levels run from -40.25 to -11.25 and repeat every 30 samples.
  for (int i = 0; i < 300; i++) text += "PUSH " + std::to_string(-40 + (i % 30)) + ".25\n";
  text += "STOP\nPUSH 40\n";
  c.write_text(text);
  int ok = 0;
  // START, FREQ, 300 samples and STOP make 303 accepted commands; the PUSH after STOP is the one
  // refused.
  for (int i = 0; i < 303; i++) ok += c.line() == "OK";
  EXPECT_EQ(ok, 303);
  EXPECT_EQ(c.line(), "ERROR");
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.line(), "BYE");
  EXPECT_EQ(c.wait_exit(), 0);
}

TEST_F(ProgramWindow, EndOfInputWhileMeasuringThenBye) {
  child_t c;
  ASSERT_TRUE(c.start({"-i"}));
  EXPECT_EQ(c.line(), "READY");
  c.write_text("START\nPUSH 1\n");
  EXPECT_EQ(c.line(), "OK");
  EXPECT_EQ(c.line(), "OK");
  c.close_input();
  // Half a second of silence also shows that the program is still up: had it ended, this would be
  // "(eof)".
  EXPECT_EQ(c.line(500), "(timeout)");  // no reply to the end of input
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.line(), "BYE");
  EXPECT_EQ(c.wait_exit(), 0);
}

TEST_F(ProgramWindow, ProjectArgument) {
  // A single project argument is opened and its failure reported; with two of them the first is
  // not tried, so the message must be absent.
  struct {
    std::vector<std::string> args;
    bool error;
  } cases[] = {
      {{"-i", "/nonexistent/one.lobp"}, true},
      {{"-i", "/nonexistent/one.lobp", "/nonexistent/two.lobp"}, false},
  };
  for (auto& cs : cases) {
    child_t c;
    ASSERT_TRUE(c.start(cs.args));
    EXPECT_EQ(c.line(), "READY");  // the window is up, the project was tried before
    kill(c.pid, SIGTERM);
    EXPECT_EQ(c.line(), "BYE");
    EXPECT_EQ(c.wait_exit(), 0);
    // After wait_exit, when standard error has reached its end. It may hold other messages too,
    // hence the search instead of a comparison.
    std::string err = c.all_stderr();
    EXPECT_EQ(err.find("Error: Failed to open a file:\n/nonexistent/one.lobp") != std::string::npos,
              cs.error)
        << err;
  }
}

// Writes as much of the text as the pipe takes before the deadline; the rest is dropped.
size_t write_for(int fd, const std::string& text, int ms) {
  // The old flags are put back at the end, because write_text counts on a blocking descriptor.
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  gint64 deadline = g_get_monotonic_time() + ms * 1000;
  size_t done = 0;
  while (done < text.size() && g_get_monotonic_time() < deadline) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd pfd{fd, POLLOUT, 0};
      // Sleeps until there is room, for 50 ms at most, so the deadline is checked again soon even
      // if the pipe stays full.
      poll(&pfd, 1, 50);
    }
  }
  fcntl(fd, F_SETFL, flags);
  return done;
}

int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  // Counts whole lines: a match must start the text or follow a newline. Stepping by the length of
  // the line lands on its newline, so in "OK\nOK\n" the search goes on at 2 and finds the second
  // match at 3.
  for (size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; at += line.size())
    if (at == 0 || text[at - 1] == '\n') n++;
  return n;
}

// A controller that stops reading the replies: the program goes on taking commands and
// keeps the replies while it may still read; once it has read nothing for a while it drops
// the new ones, saying so once, and tells how many when the controller reads again. It
// still ends on SIGTERM.
TEST_F(ProgramWindow, ReaderThatStopsReading) {
  child_t c;
  ASSERT_TRUE(c.start({"-i"}));
  EXPECT_EQ(c.line(), "READY");
  // 100000 refused lines ask for 600 kB of replies, far beyond the pipe: they wait.
  std::string flood;
  for (int i = 0; i < 100000; i++) flood += "X\n";
  EXPECT_EQ(write_for(c.in, flood, 15000), flood.size()) << "input not taken";
  // Nothing read for longer than the program waits: these replies are dropped.
  g_usleep(3000000);
  EXPECT_EQ(write_for(c.in, "X\nX\nSTART\n", 15000), 10u);
  g_usleep(300000);
  kill(c.pid, SIGTERM);
  // Reading again now: what was kept, the count of the dropped ones, and BYE at the end.
  std::string out;
  for (std::string l; (l = c.line(15000)) != "(eof)" && l != "(timeout)";) out += l + "\n";
  EXPECT_EQ(c.wait_exit(), 0);
  EXPECT_EQ(count_lines(out, "ERROR"), 100000);
  EXPECT_EQ(count_lines(out, "OK"), 0);
  const std::string tail = "ERROR\nDROPPED 3\nBYE\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  std::string err = c.all_stderr();
  const std::string said = "the controller does not read the replies";
  EXPECT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
}

// A controller that reads, only slowly, gets every reply in order, however far it falls
// behind.
TEST_F(ProgramWindow, SlowReaderGetsEveryReply) {
  child_t c;
  ASSERT_TRUE(c.start({"-i"}));
  EXPECT_EQ(c.line(), "READY");
  // 1.2 MB of replies, read at about 400 kB/s.
  const int lines = 200000;
  std::string flood;
  for (int i = 0; i < lines; i++) flood += "X\n";
  flood += "START\n";
  std::string out;
  std::thread reader([&] {
    char buf[4096];
    gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline &&
           (out.size() < 6 * static_cast<size_t>(lines) + 3 || out.back() != '\n')) {
      pollfd pfd{c.out, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      ssize_t n = read(c.out, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      g_usleep(10000);
    }
  });
  EXPECT_EQ(write_for(c.in, flood, 30000), flood.size());
  reader.join();
  EXPECT_EQ(count_lines(out, "ERROR"), lines);
  EXPECT_EQ(out.find("DROPPED"), std::string::npos);
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out.substr(out.size() - 9), "ERROR\nOK\n");
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.line(15000), "BYE");
  EXPECT_EQ(c.wait_exit(), 0);
}

// Thousands of measurements in one go: taken in slices with the window updated once per
// slice, so the flood is through and a signal is served within a bounded wait.
TEST_F(ProgramWindow, FloodOfMeasurementsIsTakenIn) {
  child_t c;
  ASSERT_TRUE(c.start({"-i"}));
  EXPECT_EQ(c.line(), "READY");
  std::string flood;
  // Fewer under the sanitizers, which make every redraw of thousands of curves many times
  // slower than the bounds below are meant for; the stream's rules are the same.
#if defined(__SANITIZE_ADDRESS__)
  const int sets = 3000;
#else
  const int sets = 15000;
#endif
  // Four accepted commands per set, so 15000 sets make 60000 OKs.
  for (int i = 0; i < sets; i++) flood += "START\nPUSH -3\nPUSH -1\nSTOP\n";
  flood += "PUSH 1\n";  // no measurement running: ERROR after all the OKs
  std::string out;
  // The replies must be read while the flood is written, or those beyond the backlog would be
  // dropped and the count below would fall short. The thread uses the output side of the child and
  // the main thread the input side, so they share nothing until the join. The final ERROR tells it
  // to stop.
  std::thread reader([&] {
    for (std::string l; (l = c.line(15000)) != "(eof)" && l != "(timeout)";) {
      out += l + "\n";
      if (l == "ERROR") break;
    }
  });
  // Bounded for a loaded machine; before slices and coalescing this took minutes.
  EXPECT_EQ(write_for(c.in, flood, 45000), flood.size());
  // Needed before `out` is read, and before the test can return: destroying a thread that was not
  // joined ends the process.
  reader.join();
  EXPECT_EQ(count_lines(out, "OK"), 4 * sets);
  EXPECT_EQ(out.substr(out.size() - 6), "ERROR\n");
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.line(15000), "BYE");
  EXPECT_EQ(c.wait_exit(), 0);
}

// A line that never ends neither grows the program without bound nor waits for its end to
// be answered.
TEST_F(ProgramWindow, EndlessLineIsAnsweredAtOnce) {
  child_t c;
  ASSERT_TRUE(c.start({"-i"}));
  EXPECT_EQ(c.line(), "READY");
  c.write_text("START\n");
  EXPECT_EQ(c.line(), "OK");
  // Resident memory of the child in kB, or -1 if it cannot be read. The 6 skips "VmRSS:", and atol
  // passes over the blanks before the number.
  auto rss_kb = [&] {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", c.pid);
    std::string status;
    gchar* text = nullptr;
    if (g_file_get_contents(path, &text, nullptr, nullptr)) status = text;
    g_free(text);
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1L : atol(status.c_str() + at + 6);
  };
  long before = rss_kb();
  // Rules out the -1, which would make the difference below meaningless.
  ASSERT_GT(before, 0);
  std::string chunk(1 << 20, 'x');
  // 64 chunks of 1 MiB without a newline, all part of one line. Holding them would add about 64
  // MiB, well over the 48 MiB allowed below.
  for (int i = 0; i < 64; i++) ASSERT_EQ(write_for(c.in, chunk, 15000), chunk.size());
  EXPECT_EQ(c.line(15000), "ERROR");
  EXPECT_LT(rss_kb() - before, 48 * 1024) << "the 64 MB line is not held";
  // The leading newline ends the long line and gets no reply of its own, so the next answer has to
  // be the OK for PUSH.
  c.write_text("\nPUSH 2\n");
  EXPECT_EQ(c.line(15000), "OK");
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.line(15000), "BYE");
  EXPECT_EQ(c.wait_exit(), 0);
}

}  // namespace
