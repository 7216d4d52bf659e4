// An antenna pattern measured end to end, as a user takes one: tuner-sim as
// a serial tuner with its rotating directional antenna, the main window
// connected through the real reader thread, and the real lobeplot found
// beside the program. The first click on the pattern button starts lobeplot,
// the second starts a measurement the moment the rotator starts to turn, the
// third stops it after one full revolution. What tuvex wrote into the pipe is
// copied on its way to lobeplot and fed to lobeplot's own control-stream
// handler and model here, which must then hold a closed pattern of the
// simulator's shape: its front-to-back ratio, and its main lobe at the
// station's bearing. lobeplot's replies show it took every line, and its
// arguments that it was started in the window's theme.
// With TUVEX_SCREENSHOT_DIR set, both windows are saved during and after the
// measurement (TUVEX_SCREENSHOT_THEME=dark for the dark theme).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "conf.h"
#include "lobeplot.h"
#include "pattern-data.h"
#include "pattern-ipc.h"
#include "pattern-signal.h"
#include "pattern.h"
#include "support/files.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "tuner-callbacks.h"
#include "tuner-conn.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"

// After the test framework: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

constexpr const char* SIM_EXE = BUILD_DIR "/tools/tuner-sim/tuner-sim";
constexpr int FREQ = 95000;
constexpr int BEARING = 100;          // degrees from where the antenna starts
constexpr double FRONT_TO_BACK = 20;  // dB
// A sample every 50 ms of simulated time and a turn in 9 s: 180 samples of
// 2 degrees each, at twice the speed. The simulator skips what falls more than
// a simulated second behind (it was stalled), which at a higher speed a loaded
// machine reaches: the turn would then have a hole.
constexpr int INTERVAL_MS = 50;
constexpr int TURN_MS = 9000;
constexpr int SAMPLES = TURN_MS / INTERVAL_MS;
constexpr int SPEED = 2;

void click_pattern() { gtk_button_clicked(GTK_BUTTON(ui.b_pattern)); }

// The middle between where the curve crosses a level on either side of its
// peak, averaged over levels 3 to 12 dB down (the flanks are steep there, and
// the average evens out the noise), as a sample index (fractional, may lie
// past the end of the turn).
double half_power_middle(const pattern_signal_t* s) {
  const int n = pattern_signal_count(s);
  auto at = [&](int i) { return pattern_signal_get_sample(s, ((i % n) + n) % n); };
  int top = 0;
  for (int i = 1; i < n; i++)
    if (at(i) > at(top)) top = i;
  double sum = 0;
  const double downs[] = {3, 6, 9, 12};
  for (double down : downs) {
    const double level = at(top) - down;
    auto crossing = [&](int dir) {
      int i = top;
      while (at(i + dir) >= level && std::abs(i - top) < n) i += dir;
      double a = at(i), b = at(i + dir);
      return i + dir * (a - level) / (a - b);
    };
    sum += (crossing(-1) + crossing(1)) / 2;
  }
  return sum / std::size(downs);
}

// The measurement's clicks happen on the main loop, between the tuner's
// messages: START right after the message that the rotator turns, STOP right
// after the last level of the turn, so the pattern holds exactly one turn.
struct measure_t {
  bool armed = false;
  int pushed = -1;  // levels reported since START; -1 before it
  bool stopped = false;
} measure;

struct post_t {
  GSourceFunc handler;
  gpointer data;
};

gboolean run_post(gpointer p) {
  auto* post = static_cast<post_t*>(p);
  bool turning = post->handler == tuner_rotator && GPOINTER_TO_INT(post->data) == 1;
  int before = tuner.signal_samples;
  post->handler(post->data);
  bool level = post->handler == tuner_signal && tuner.signal_samples > before;
  delete post;
  if (turning && measure.armed && measure.pushed < 0) {
    click_pattern();
    measure.pushed = 0;
  } else if (level && measure.pushed >= 0 && !measure.stopped && ++measure.pushed == SAMPLES) {
    click_pattern();
    measure.stopped = true;
  }
  return G_SOURCE_REMOVE;
}

void post_wrapped(void*, GSourceFunc handler, gpointer data) {
  g_idle_add_full(100, run_post, new post_t{handler, data}, nullptr);
}

const tuner_sink_t wrapped_sink = {post_wrapped, nullptr};

// lobeplot's window: a top-level window of that process.
Window find_window(Display* display, GPid pid) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == 0) return 0;
  Window root, parent, *children = nullptr, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; i++) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = nullptr;
    XWindowAttributes attributes;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &value) == Success &&
        value && items == 1 && *reinterpret_cast<unsigned long*>(value) == (unsigned long)pid &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i];
    if (value) XFree(value);
  }
  if (children) XFree(children);
  return found;
}

class LobeplotMeasure : public UiTest {
 protected:
  static void SetUpTestSuite() {
    have_window = ui_test_start([] { conf.interface.dark_theme = screenshot_dark(); });
    signal(SIGPIPE, SIG_IGN);  // as the program does at start
  }

  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    ui_test_live_tuner();
    dir = make_temp_dir("tuvex-measure-XXXXXX");
    ASSERT_FALSE(dir.empty());
    const char* out = getenv("TUVEX_SCREENSHOT_DIR");
    if (out && *out) shots = out;
  }

  void TearDown() override {
    if (GPid pid = lobeplot_pid()) {
      kill(pid, SIGTERM);
      main_loop_pump_until([] { return lobeplot_pid() == 0; }, 5000);
    }
    lobeplot_program = nullptr;
    UiTest::TearDown();  // closes the link first
    if (sim_pid) {
      kill(sim_pid, SIGTERM);
      waitpid(sim_pid, nullptr, 0);
      g_spawn_close_pid(sim_pid);
    }
    if (sim_out >= 0) close(sim_out);
    remove_tree(dir);
  }

  std::string start_sim() {
    std::string file = dir + "/stations.conf", link = dir + "/tuner";
    std::string stations = "[Pattern Test]\nfreq=" + std::to_string(FREQ) +
                           "\nlevel=60\nbearing=" + std::to_string(BEARING) +
                           "\nstereo=true\npi=6A21\nps=PATTERN\npty=10\n";
    EXPECT_TRUE(g_file_set_contents(file.c_str(), stations.c_str(), -1, nullptr));
    std::string freq = std::to_string(FREQ), speed = std::to_string(SPEED),
                interval = std::to_string(INTERVAL_MS), turn = std::to_string(TURN_MS / 1000.0),
                ftb = std::to_string(FRONT_TO_BACK);
    // A little noise on every level, as a real tuner has.
    const char* argv[] = {SIM_EXE,
                          "--serial",
                          "--link",
                          link.c_str(),
                          "--stations",
                          file.c_str(),
                          "--freq",
                          freq.c_str(),
                          "--speed",
                          speed.c_str(),
                          "--interval",
                          interval.c_str(),
                          "--rotator-turn",
                          turn.c_str(),
                          "--rotator-wait",
                          "1000",
                          "--front-to-back",
                          ftb.c_str(),
                          "--noise",
                          "0.1",
                          "--seed",
                          "16",
                          "--rds-errors",
                          "0",
                          "--stop-with-parent",
                          nullptr};
    GError* e = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &sim_pid, nullptr,
                                  &sim_out, nullptr, &e)) {
      ADD_FAILURE() << SIM_EXE << ": " << e->message;
      g_error_free(e);
      return "";
    }
    std::string device;
    EXPECT_TRUE(read_line(sim_out, &device, 5000)) << "tuner-sim printed no device";
    return link;
  }

  // Both windows side by side on the screen, saved as one picture.
  void shot(Display* display, Window lobe, const char* name) {
    if (shots.empty()) return;
    gint64 end = g_get_monotonic_time() + 700 * 1000;  // let both programs draw
    while (g_get_monotonic_time() < end) {
      ui_test_pump();
      g_usleep(10 * 1000);
    }
    int th = gtk_widget_get_allocated_height(ui.window);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, lobe, &a));
    std::string crop =
        std::to_string(a.x + a.width) + "x" + std::to_string(std::max(th, a.y + a.height)) + "+0+0";
    std::string file = shots + "/" + name + "-" + (screenshot_dark() ? "dark" : "light") + ".png";
    const char* argv[] = {"import",     "-window", "root",       "-crop",
                          crop.c_str(), "+repage", file.c_str(), nullptr};
    int status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "import failed";
    printf("%s\n", file.c_str());
  }

  std::string dir, shots;
  GPid sim_pid = 0;
  int sim_out = -1;
};

TEST_F(LobeplotMeasure, OneTurnOfTheRotatorGivesTheAntennasPattern) {
  if (!have_window) return;
  ASSERT_TRUE(g_file_test(SIM_EXE, G_FILE_TEST_IS_EXECUTABLE)) << SIM_EXE << " not built";
  char* found = lobeplot_find(nullptr);
  ASSERT_NE(nullptr, found) << "no lobeplot beside the program";
  std::string real = found;
  g_free(found);

  // lobeplot as found, with its arguments written down, its input copied on
  // the way and its replies kept.
  std::string wrapper = dir + "/lobeplot", stream = dir + "/stream", replies = dir + "/replies";
  std::string args = dir + "/args";
  std::string script = "#!/bin/bash\nprintf '%s\\n' \"$*\" >'" + args + "'\nexec '" + real +
                       "' \"$@\" >'" + replies + "' < <(exec tee '" + stream + "')\n";
  ASSERT_TRUE(g_file_set_contents(wrapper.c_str(), script.c_str(), -1, nullptr));
  ASSERT_EQ(0, chmod(wrapper.c_str(), 0755));
  lobeplot_program = wrapper.c_str();

  std::string link = start_sim();
  ASSERT_FALSE(link.empty());
  int64_t handle = -1;
  ASSERT_EQ(TUNER_OPEN_SERIAL_OK, tuner_open_serial(link.c_str(), &handle));
  tuner.thread = tuner_thread_new_with_sink(TUNER_THREAD_SERIAL, handle, &wrapped_sink);
  ASSERT_TRUE(main_loop_pump_until([] { return tuner.ready != 0; }, 5000))
      << "the tuner never became ready";
  tuner_set_frequency(FREQ);
  ASSERT_TRUE(main_loop_pump_until([] { return tuner_get_freq() == FREQ; }, 5000));

  // First click: lobeplot starts and shows its window.
  click_pattern();
  GPid pid = lobeplot_pid();
  ASSERT_NE(0, pid);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_pattern)));
  EXPECT_TRUE(main_loop_pump_until(
      [&] { return read_file(args) == (screenshot_dark() ? "-id\n" : "-i\n"); }, 5000))
      << read_file(args);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  Window lobe = 0;
  ASSERT_TRUE(main_loop_pump_until([&] { return (lobe = find_window(display, pid)) != 0; }, 10000))
      << "lobeplot showed no window";
  gtk_window_move(GTK_WINDOW(ui.window), 0, 0);
  XMoveWindow(display, lobe, gtk_widget_get_allocated_width(ui.window) + 10, 0);
  XFlush(display);

  // The rotator turns; the second click comes as it starts to move, the third
  // after the turn's last level.
  measure = {};
  measure.armed = true;
  gtk_button_clicked(GTK_BUTTON(ui.b_cw));
  ASSERT_TRUE(main_loop_pump_until([] { return measure.pushed >= SAMPLES / 2; }, 20000))
      << "the measurement did not start or stalled at " << measure.pushed;
  EXPECT_TRUE(has_class(ui.b_pattern, "tuvex-action"));
  shot(display, lobe, "pattern-measuring");
  ASSERT_TRUE(main_loop_pump_until([] { return measure.stopped; }, 20000))
      << "stalled at " << measure.pushed << " levels";
  EXPECT_FALSE(has_class(ui.b_pattern, "tuvex-action"));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_pattern)));
  gtk_button_clicked(GTK_BUTTON(ui.b_cw));  // the rotator stops

  // lobeplot took every line: READY, then one OK for each.
  const size_t written = SAMPLES + 3;  // START, FREQ, the levels, STOP
  ASSERT_TRUE(main_loop_pump_until(
      [&] { return lines_of(read_file(replies)).size() >= written + 1; }, 10000))
      << read_file(replies);
  std::vector<std::string> answers = lines_of(read_file(replies));
  EXPECT_EQ("READY", answers[0]);
  EXPECT_EQ(written, static_cast<size_t>(std::count(answers.begin(), answers.end(), "OK")));
  shot(display, lobe, "pattern-done");

  std::vector<std::string> lines = lines_of(read_file(stream));
  ASSERT_EQ(written, lines.size());
  EXPECT_EQ("START", lines[0]);
  EXPECT_EQ("FREQ " + std::to_string(FREQ), lines[1]);
  EXPECT_EQ("STOP", lines.back());

  // The same stream through lobeplot's own handler into its model.
  pattern_t* p = pattern_new();
  FILE* sink = fopen("/dev/null", "w");
  ASSERT_NE(nullptr, sink);
  int fd = open(stream.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  pattern_ipc_init_fd(p, fd, sink);
  pattern_data_t* data = nullptr;
  main_loop_pump_until(
      [&] {
        data = pattern_get_current(p);
        return data && pattern_signal_get_finished(pattern_data_get_signal(data));
      },
      5000);
  ASSERT_NE(nullptr, data);
  pattern_signal_t* s = pattern_data_get_signal(data);
  EXPECT_TRUE(pattern_signal_get_finished(s)) << "the curve is not closed";
  EXPECT_EQ(FREQ, pattern_data_get_freq(data));
  ASSERT_EQ(SAMPLES, pattern_signal_count(s));

  // The main lobe's direction from the middle of its flanks: the top of a
  // cardioid is so flat that the level noise moves its highest sample by
  // several steps, while its flanks are steep.
  const double step = 360.0 / SAMPLES;
  double bearing = half_power_middle(s) * step;
  pattern_signal_rotate_0(s);
  double front_to_back =
      pattern_signal_get_sample(s, 0) - pattern_signal_get_sample(s, SAMPLES / 2);
  printf(
      "measured: front-to-back %.2f dB (simulated %.2f), main lobe at %.1f degrees "
      "(station at %d, step %.1f)\n",
      front_to_back, FRONT_TO_BACK, bearing, BEARING, step);
  EXPECT_NEAR(FRONT_TO_BACK, front_to_back, 1.0);
  // Each level is placed at the angle of its place in the turn, but was
  // taken as the antenna had already moved on by up to a step since the
  // previous report: half a step on average, which the lobe shows early.
  EXPECT_NEAR(BEARING - step / 2, bearing, step);

  pattern_ipc_cleanup();
  fclose(sink);
  pattern_free(p);

  // Closing lobeplot releases the button.
  kill(pid, SIGTERM);
  ASSERT_TRUE(main_loop_pump_until([] { return lobeplot_pid() == 0; }, 5000));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_pattern)));
  EXPECT_EQ("BYE", lines_of(read_file(replies)).back());
}

}  // namespace
