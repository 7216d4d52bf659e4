// The run command in miniature: tuner-sim on loopback TCP with a fresh
// password from the environment, a throw-away configuration that connects at
// once, and the real tuvex program on the test display, in a D-Bus session
// and key ring of its own. Checked from outside, as a user sees it: the
// simulator's log of what it received, the window's title and a screenshot;
// closing the window or terminating the program ends the session with "X".

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// After the test framework: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>

#include "support/log_guard.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* SIM_EXE = BUILD_DIR "/tools/tuner-sim/tuner-sim";
constexpr const char* TUVEX_EXE = BUILD_DIR "/tuvex/tuvex";
constexpr const char* CONNECTED_TITLE = "TUVEX / 127.0.0.1";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls done() every 20 ms for at most ms.
template <typename F>
bool wait_for(int ms, F done) {
  gint64 end = g_get_monotonic_time() + ms * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_usleep(20 * 1000);
  }
  return true;
}

// Runs a tool to its end; its standard output without the last line feed.
std::string run(std::vector<std::string> args, int* status = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* out = nullptr;
  int wait_status = -1;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &wait_status, nullptr))
    wait_status = -1;
  if (status) *status = wait_status;
  std::string text = out ? out : "";
  g_free(out);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string window_name(const std::string& wid) { return run({"xdotool", "getwindowname", wid}); }

// The first window of the process whose title matches the pattern, or "".
// Other tests share the display.
std::string find_window(int pid, const char* pattern) {
  if (pid <= 0) return "";
  std::string ids =
      run({"xdotool", "search", "--all", "--pid", std::to_string(pid), "--name", pattern});
  return ids.substr(0, ids.find('\n'));
}

// Asks the window to close, as the close button of a window manager does.
bool close_window(const std::string& wid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window window = std::stoul(wid);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

// Exit status once the process has ended within ms, else -1.
int wait_exit(GSubprocess* p, int ms) {
  if (!wait_for(ms, [p] { return g_subprocess_get_identifier(p) == nullptr; })) return -1;
  g_subprocess_wait(p, nullptr, nullptr);
  return g_subprocess_get_if_exited(p) ? g_subprocess_get_exit_status(p)
                                       : 128 + g_subprocess_get_term_sig(p);
}

bool read_line(GSubprocess* p, std::string* line, int timeout_ms) {
  int fd = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(p)));
  line->clear();
  gint64 end = g_get_monotonic_time() + timeout_ms * 1000;
  for (;;) {
    int left = static_cast<int>((end - g_get_monotonic_time()) / 1000);
    if (left <= 0) return false;
    pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, left) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

std::string fresh_password() {
  guint8 raw[18];
  for (guint8& b : raw) b = static_cast<guint8>(g_random_int_range(0, 256));
  char* text = g_base64_encode(raw, sizeof raw);
  std::string password;
  for (const char* c = text; *c; c++)
    if (g_ascii_isalnum(*c)) password += *c;
  g_free(text);
  return password;
}

class RunDemo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The X server resets when its last client leaves, and refuses
    // connections meanwhile: wait that out, then stay connected so that it
    // does not reset under the program while the test runs.
    if (getenv("DISPLAY") && !display)
      wait_for(3000, [] { return (display = XOpenDisplay(nullptr)) != nullptr; });
    missing = !display ? "no display" : "";
    for (const char* tool : {"xdotool", "import", "dbus-run-session", "gnome-keyring-daemon"}) {
      char* path = g_find_program_in_path(tool);
      if (!path && missing.empty()) missing = std::string(tool) + " not installed";
      g_free(path);
    }
  }

  void SetUp() override {
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(g_file_test(SIM_EXE, G_FILE_TEST_IS_EXECUTABLE)) << SIM_EXE << " not built";
    ASSERT_TRUE(g_file_test(TUVEX_EXE, G_FILE_TEST_IS_EXECUTABLE)) << TUVEX_EXE << " not built";
    dir = make_temp_dir("tuvex-run-demo-XXXXXX");
    ASSERT_FALSE(dir.empty());
    password = fresh_password();
  }

  void TearDown() override {
    if (HasFailure() && !dir.empty()) {
      std::cerr << "--- tuner-sim log\n"
                << read_file(dir + "/sim.log") << "--- tuvex output\n"
                << read_file(dir + "/tuvex.log");
    }
    // The session ends by itself with tuvex, and takes its bus and key ring
    // along; stopped from outside it would leave them behind.
    int pid = tuvex_pid();
    if (tuvex && pid > 0 && wait_exit(tuvex, 0) < 0) kill(pid, SIGKILL);
    for (GSubprocess* p : {tuvex, sim}) {
      if (!p) continue;
      if (p == sim || wait_exit(p, 5000) < 0) g_subprocess_send_signal(p, SIGTERM);
      wait_exit(p, 5000);
      g_object_unref(p);
    }
    if (!dir.empty()) remove_tree(dir);
  }

  // Starts the simulator: loopback, a free port, the password in its
  // environment; its log (-v) goes to sim.log.
  void start_sim() {
    GSubprocessLauncher* l = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    g_subprocess_launcher_setenv(l, "TUNER_SIM_PASSWORD", password.c_str(), TRUE);
    g_subprocess_launcher_unsetenv(l, "TUNER_SIM_GUEST_PASSWORD");
    g_subprocess_launcher_set_stderr_file_path(l, (dir + "/sim.log").c_str());
    GError* e = nullptr;
    sim = g_subprocess_launcher_spawn(l, &e, SIM_EXE, "--listen", "127.0.0.1", "--port", "0",
                                      "--speed", "4", "--seed", "2", "-v", "--stop-with-parent",
                                      nullptr);
    g_object_unref(l);
    ASSERT_NE(nullptr, sim) << e->message;
    std::string line;
    ASSERT_TRUE(read_line(sim, &line, 5000)) << "tuner-sim did not start";
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(0u, line.rfind(prefix, 0)) << line;
    port = std::stoi(line.substr(prefix.size()));
  }

  // Writes the configuration the run command writes (plus extra lines in
  // [interface]) and starts tuvex with it in a session and key ring of its
  // own; its output goes to tuvex.log.
  // A file given whole replaces it.
  void start_tuvex(const std::string& extra = "", const char* whole = nullptr) {
    conf_path = dir + "/tuvex.conf";
    std::string conf = "[connection]\nnetwork=true\nhost=127.0.0.1;\nport=" + std::to_string(port) +
                       "\npassword=" + password + "\n\n[interface]\nauto_connect=true\n" + extra;
    if (whole) conf = whole;
    ASSERT_TRUE(g_file_set_contents_full(conf_path.c_str(), conf.c_str(), -1,
                                         G_FILE_SET_CONTENTS_NONE, 0600, nullptr));
    for (const char* sub : {"/data", "/config", "/cache", "/run"})
      g_mkdir_with_parents((dir + sub).c_str(), 0700);

    GSubprocessLauncher* l = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE);
    g_subprocess_launcher_set_stdout_file_path(l, (dir + "/tuvex.log").c_str());
    for (auto [name, sub] : {std::pair{"XDG_DATA_HOME", "/data"},
                             {"XDG_CONFIG_HOME", "/config"},
                             {"XDG_CACHE_HOME", "/cache"},
                             {"XDG_RUNTIME_DIR", "/run"}})
      g_subprocess_launcher_setenv(l, name, (dir + sub).c_str(), TRUE);
    g_subprocess_launcher_setenv(l, "NO_AT_BRIDGE", "1", TRUE);
    // The shell notes its process id, which tuvex keeps through exec.
    std::string pid_file = dir + "/tuvex.pid";
    GError* e = nullptr;
    tuvex = g_subprocess_launcher_spawn(
        l, &e, "dbus-run-session", "--", "sh", "-c",
        "echo $$ >\"$1\"; printf demo | gnome-keyring-daemon --unlock --components=secrets "
        ">/dev/null; shift; exec \"$@\"",
        "sh", pid_file.c_str(), TUVEX_EXE, "-c", conf_path.c_str(), nullptr);
    g_object_unref(l);
    ASSERT_NE(nullptr, tuvex) << e->message;
  }

  int tuvex_pid() { return atoi(read_file(dir + "/tuvex.pid").c_str()); }

  // The lines the simulator received from its first client.
  std::vector<std::string> received() {
    std::vector<std::string> lines;
    std::istringstream log(read_file(dir + "/sim.log"));
    const std::string prefix = "tuner-sim: <- #1: ";
    for (std::string line; std::getline(log, line);)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
  }

  bool received_line(const std::string& command) {
    std::vector<std::string> lines = received();
    return std::find(lines.begin(), lines.end(), command) != lines.end();
  }

  // Connected and set up: "x", then the local settings pushed in their order
  // (volume, squelch, mode, antenna, initial frequency, AGC, bandwidth,
  // de-emphasis, gain).
  void expect_session_started() {
    ASSERT_TRUE(wait_for(8000, [this] { return received().size() >= 10; }))
        << "no session: " << testing::PrintToString(received());
    std::vector<std::string> lines = received();
    std::string letters;
    for (size_t i = 1; i < 10; i++) letters += lines[i][0];
    EXPECT_EQ("x", lines[0]);
    EXPECT_EQ("YQMZTAFDG", letters) << testing::PrintToString(lines);
    EXPECT_EQ("T87500", lines[5]);
  }

  // The session ends with "X", the program with status 0; the settings have
  // been written, and the password is no longer in the file (the key ring
  // keeps it) nor in any log.
  void expect_clean_end() {
    EXPECT_EQ(0, wait_exit(tuvex, 8000)) << "tuvex did not end well";
    EXPECT_TRUE(wait_for(3000, [this] { return received_line("X"); }))
        << "the tuner never got X: " << testing::PrintToString(received());
    EXPECT_NE(std::string::npos, read_file(dir + "/sim.log").find("#1: ended"));
    std::string conf = read_file(conf_path);
    EXPECT_NE(std::string::npos, conf.find("[scan]")) << "the settings were not written";
    EXPECT_EQ(std::string::npos, conf.find("password=")) << conf;
    for (const char* file : {"/tuvex.conf", "/tuvex.log", "/sim.log"})
      EXPECT_EQ(std::string::npos, read_file(dir + file).find(password))
          << "the password is in " << file;
    EXPECT_EQ(std::vector<std::string>{}, log_guard_scan(read_file(dir + "/tuvex.log")))
        << "GLib criticals or warnings from the program";
  }

  static std::string missing;
  static Display* display;  // held for the whole run
  std::string dir, password, conf_path;
  int port = 0;
  GSubprocess* sim = nullptr;
  GSubprocess* tuvex = nullptr;
};

std::string RunDemo::missing;
Display* RunDemo::display = nullptr;

TEST_F(RunDemo, ConnectsShowsTheStationAndEndsTheSessionWhenClosed) {
  start_sim();
  start_tuvex();
  if (HasFatalFailure()) return;
  std::string wid;
  ASSERT_TRUE(wait_for(
      8000, [&] { return !(wid = find_window(tuvex_pid(), "^TUVEX / 127\\.0\\.0\\.1$")).empty(); }))
      << "no window titled " << CONNECTED_TITLE;
  expect_session_started();
  EXPECT_EQ(CONNECTED_TITLE, window_name(wid));

  // Away from the corner where the other tests' windows open, on top; long
  // enough for the PS, the PI and a line of RadioText at speed 4.
  run({"xdotool", "windowmove", "--sync", wid, "700", "500"});
  run({"xdotool", "windowraise", wid});
  g_usleep(1500 * 1000);
  std::string shot = BUILD_DIR "/tuvex-run-demo.png";
  int status = -1;
  run({"import", "-window", wid, shot}, &status);
  EXPECT_EQ(0, status) << "import failed";
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  ASSERT_NE(nullptr, pixbuf) << shot;
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  EXPECT_GT(width, 400);
  EXPECT_GT(height, 200);
  // A drawn window has many colours: text, the graph, the meters.
  std::set<uint32_t> colours;
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) {
      const guint8* p = pixels + y * stride + x * channels;
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_GT(colours.size(), 50u);
  g_object_unref(pixbuf);

  ASSERT_TRUE(close_window(wid));
  expect_clean_end();
}

// The RDS log file of a visit, under the log folder's date folder, or "".
std::string rds_log_file(const std::string& logs) {
  std::string found;
  GDir* top = g_dir_open(logs.c_str(), 0, nullptr);
  if (!top) return found;
  while (const char* day = g_dir_read_name(top)) {
    std::string sub = logs + "/" + day;
    GDir* inner = g_dir_open(sub.c_str(), 0, nullptr);
    if (!inner) continue;
    while (const char* name = g_dir_read_name(inner))
      if (g_str_has_suffix(name, ".txt")) found = sub + "/" + name;
    g_dir_close(inner);
  }
  g_dir_close(top);
  return found;
}

// Every RDS log file under logs, one after another: the settings pushed at
// connecting retune, which may start a second visit's file.
std::string rds_log_text(const std::string& logs) {
  std::string text;
  GDir* top = g_dir_open(logs.c_str(), 0, nullptr);
  if (!top) return text;
  while (const char* day = g_dir_read_name(top)) {
    std::string sub = logs + "/" + day;
    GDir* inner = g_dir_open(sub.c_str(), 0, nullptr);
    if (!inner) continue;
    while (const char* name = g_dir_read_name(inner))
      if (g_str_has_suffix(name, ".txt")) text += read_file(sub + "/" + name);
    g_dir_close(inner);
  }
  g_dir_close(top);
  return text;
}

// A program killed outright (no clean-up at all) loses about the last second
// of its RDS log, not the visit.
TEST_F(RunDemo, TheRdsLogOfAKilledProgramIsOnTheDisk) {
  start_sim();
  const std::string logs = dir + "/logs";
  start_tuvex("\n[logs]\nrds_logging=true\nlog_dir=" + logs + "\n");
  if (HasFatalFailure()) return;
  expect_session_started();
  ASSERT_TRUE(wait_for(8000, [&] { return !rds_log_file(logs).empty(); }))
      << "no RDS log under " << logs;
  // The lines of Sim One reach the disk while the program runs (a loaded
  // machine may take a while to decode the whole PS); nothing waits for an end
  // that a SIGKILL never gives.
  auto heard = [](const std::string& text) {
    return text.find("\tPI\t6A01\n") != std::string::npos &&
           text.find("\tPS\tSIM_ONE_") != std::string::npos;
  };
  EXPECT_TRUE(wait_for(15000, [&] { return heard(rds_log_text(logs)); })) << rds_log_text(logs);
  const int pid = tuvex_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, kill(pid, SIGKILL));
  EXPECT_EQ(128 + SIGKILL, wait_exit(tuvex, 5000));
  const std::string text = rds_log_text(logs);
  EXPECT_TRUE(heard(text)) << logs << ":\n" << text;
}

// The title showing station data (title_tuner_info) proves the RDS road in
// the program itself; the termination request then ends it.
struct title_case_t {
  const char* name;
  int mode;             // title_tuner_mode
  const char* pattern;  // xdotool's title pattern (extended, case-blind)
  const char* exact;    // the whole title, or null
};

void PrintTo(const title_case_t& c, std::ostream* os) { *os << c.name; }

class RunDemoTitle : public RunDemo, public testing::WithParamInterface<title_case_t> {};

TEST_P(RunDemoTitle, ShowsTheStationAndEndsTheSessionWhenTerminated) {
  start_sim();
  start_tuvex("title_tuner_info=true\ntitle_tuner_mode=" + std::to_string(GetParam().mode) + "\n");
  if (HasFatalFailure()) return;
  std::string wid;
  const char* exact = GetParam().exact;
  bool shown = wait_for(8000, [&] {
    wid = find_window(tuvex_pid(), GetParam().pattern);
    return !wid.empty() && (!exact || window_name(wid) == exact);
  });
  EXPECT_TRUE(shown) << "titles: "
                     << run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                             std::to_string(tuvex_pid()), "--name", ".", "getwindowname", "%@"});
  expect_session_started();

  int pid = tuvex_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, kill(pid, SIGTERM));
  expect_clean_end();
}

const title_case_t title_cases[] = {
    // Frequency, level and the PI once it has come error free.
    {"FrequencyLevelPi", 0, "^87\\.5 [0-9]+dBf 6A01$", nullptr},
    {"Ps", 1, "^SIM ONE $", "SIM ONE "},
    {"RadioTextA", 2, "^Sim One - the first fictional station on the dial$",
     "Sim One - the first fictional station on the dial"},
};

INSTANTIATE_TEST_SUITE_P(Modes, RunDemoTitle, testing::ValuesIn(title_cases),
                         [](const testing::TestParamInfo<title_case_t>& i) {
                           return i.param.name;
                         });

// A termination request while a message is open ends the program within
// the bound, with status 0: before the window (the configuration could not
// be read) and once it is up and connected (RDS Spy's port is taken). What
// the RDS log received is on disk then, and the tuner got "X".
struct message_case_t {
  const char* name;
  const char* title;  // of the message (xdotool's pattern)
  bool connected;     // else the configuration is unreadable
};

void PrintTo(const message_case_t& c, std::ostream* os) { *os << c.name; }

class RunDemoMessage : public RunDemo, public testing::WithParamInterface<message_case_t> {
 protected:
  void TearDown() override {
    if (taken >= 0) close(taken);
    RunDemo::TearDown();
  }
  // A loopback port that something else listens on.
  int take_port() {
    taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (taken < 0 || bind(taken, reinterpret_cast<sockaddr*>(&addr), len) < 0 ||
        listen(taken, 1) < 0 || getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
      return -1;
    return ntohs(addr.sin_port);
  }
  // Everything the RDS log files hold.
  std::string rds_log() {
    std::string text;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/logs", ec))
      if (e.is_regular_file() && e.path().extension() == ".txt") text += read_file(e.path());
    return text;
  }
  int taken = -1;
};

TEST_P(RunDemoMessage, TerminatedWhileAMessageIsOpenItEndsCleanly) {
  const message_case_t& c = GetParam();
  if (c.connected) {
    start_sim();
    if (HasFatalFailure()) return;
    const int rdsspy_port = take_port();
    ASSERT_GT(rdsspy_port, 0);
    start_tuvex("\n[logs]\nrdsspy_auto=true\nrdsspy_port=" + std::to_string(rdsspy_port) +
                "\nrds_logging=true\nlog_dir=" + dir + "/logs\n");
  } else {
    start_tuvex("", "this is not a key file\n");
  }
  if (HasFatalFailure()) return;
  EXPECT_TRUE(wait_for(8000, [&] { return !find_window(tuvex_pid(), c.title).empty(); }))
      << "no message " << c.title;
  if (c.connected) {
    // The link opens behind the message; the station's PS comes within a second.
    expect_session_started();
    g_usleep(1500 * 1000);
  }
  const int pid = tuvex_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, kill(pid, SIGTERM));
  EXPECT_EQ(0, wait_exit(tuvex, 8000)) << "tuvex did not end well";
  const std::string output = read_file(dir + "/tuvex.log");
  EXPECT_EQ(std::vector<std::string>{}, log_guard_scan(output)) << output;
  EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
  if (c.connected) {
    EXPECT_TRUE(received_line("X")) << testing::PrintToString(received());
    const std::string log = rds_log();
    EXPECT_NE(std::string::npos, log.find("\tPS\t")) << "RDS log: " << log;
    EXPECT_EQ('\n', log.empty() ? 0 : log.back()) << log;
  }
}

const message_case_t message_cases[] = {
    {"ConfigurationUnreadable", "^Configuration$", false},
    {"RdsSpyPortTaken", "^RDS Spy link$", true},
};

INSTANTIATE_TEST_SUITE_P(Messages, RunDemoMessage, testing::ValuesIn(message_cases),
                         [](const testing::TestParamInfo<message_case_t>& i) {
                           return i.param.name;
                         });

}  // namespace
