// The connect flow as a user meets it: the dialog against the simulated
// tuner, over TCP with its password login and over its pseudo-terminal.

#include <fcntl.h>
#include <sys/wait.h>
#include <csignal>

#include <mutex>
#include <thread>

#include "support/connect_fixture.h"

using namespace connect_test;

namespace {

// Runs a simulator as a child process and works the connect dialog against it, checking the
// status, the widgets and the lines the child received. The child's standard output gives the port
// or device that goes into the dialog or the configuration, so the child has to be started before
// the dialog is opened. Its standard error is read on a second thread into a log that a mutex
// guards. The tests run the main loop while they wait, then compare copies of that log, picked out
// by client name.
const char* const kSimulator = BUILD_DIR "/tools/tuner-sim/tuner-sim";

// The simulator as a child process. Its log on standard error tells which
// lines it received ("<- WHO: LINE").
class Simulator {
 public:
  ~Simulator() { stop(); }

  static bool available() { return g_file_test(kSimulator, G_FILE_TEST_IS_EXECUTABLE); }

  // Starts it with the options; true once it has told where it is.
  bool start(std::vector<std::string> options) {
    std::vector<char*> argv = {const_cast<char*>(kSimulator), const_cast<char*>("-v")};
    // The options come in by value, so their buffers are writable and stay in place until the
    // spawn has returned.
    for (std::string& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);
    // g_environ_setenv takes over the list it is given and returns the one to use, so env is
    // assigned again and freed once. The passwords go into the child's environment, not into that
    // of the test.
    gchar** env = g_environ_setenv(g_get_environ(), "TUNER_SIM_PASSWORD", "secret", TRUE);
    env = g_environ_setenv(env, "TUNER_SIM_GUEST_PASSWORD", "guest", TRUE);
    int out = -1, err = -1;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would put a process in between, and stop() could not
    // wait for this pid.
    bool ok = g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                       nullptr, nullptr, &pid_, nullptr, &out, &err, nullptr);
    g_strfreev(env);
    if (!ok) return false;
    // err_ has to be set before the thread starts, as read_log() opens it. Reading begins before
    // the wait for the address, so a full pipe of log lines cannot hold up the child.
    err_ = err;
    reader_ = std::thread([this] { read_log(); });
    out_ = fdopen(out, "r");
    bool serial = std::find(options.begin(), options.end(), "--serial") != options.end();
    // A port is expected unless --serial stands without --tcp: {"-p", "0"} waits for a port,
    // {"--serial"} for a device alone.
    bool tcp = !serial || std::find(options.begin(), options.end(), "--tcp") != options.end();
    char line[512];
    // Blocks until what was asked for has been printed. If the child ends first, fgets finds the
    // end of the pipe and start() fails.
    while ((serial && device.empty()) || (tcp && !port)) {
      if (!fgets(line, sizeof line, out_)) return false;
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      size_t colon = text.rfind(':');
      if (text.rfind("listening on ", 0) == 0 && colon != std::string::npos)
        port = atoi(text.c_str() + colon + 1);
      else if (text.rfind("/dev/", 0) == 0)
        device = text;
    }
    return true;
  }

  // The order matters: the child's death closes its end of the log pipe, which ends read_log(),
  // and only then can join() return. The pid, the thread and the file are each checked first, so a
  // second call, as from the destructor after TearDown(), does nothing.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
      pid_ = 0;
    }
    if (reader_.joinable()) reader_.join();
    if (out_) fclose(out_);
    out_ = nullptr;
  }

  // The lines received from one client ("#1", "serial"), in order.
  Lines received(const std::string& who) {
    std::lock_guard<std::mutex> lock(mutex_);
    Lines lines;
    // The colon belongs to the prefix, so "#1" does not pick up the lines of "#10". From
    // "tuner-sim: <- #1: T87500" the line "T87500" is left.
    const std::string prefix = "tuner-sim: <- " + who + ": ";
    for (const std::string& entry : log_)
      if (entry.rfind(prefix, 0) == 0) lines.push_back(entry.substr(prefix.size()));
    return lines;
  }

  std::string device;
  int port = 0;

 private:
  // Runs on reader_ until the pipe ends. The lock is held just to append, not during the blocking
  // fgets, so received() can get in between lines.
  void read_log() {
    FILE* err = fdopen(err_, "r");
    char line[1024];
    while (fgets(line, sizeof line, err)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(text);
    }
    fclose(err);
  }

  GPid pid_ = 0;
  int err_ = -1;
  FILE* out_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  Lines log_;
};

// The first letters of the lines after the start command: the commands sent.
std::string commands_after_start(const Lines& lines) {
  std::string letters;
  // Starts at 1 to leave out the "x": {"x", "M0", "T87500"} gives "MT". If the first line is not
  // "x", a text is returned instead that matches no expected letters.
  for (size_t i = 1; i < lines.size(); i++) letters += lines[i].empty() ? '?' : lines[i][0];
  return lines.empty() || lines[0] != "x" ? "no start command" : letters;
}

// A client of the simulator's server that logs in and stays, so that the
// dialog's connection is not the only one.
int other_user(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  std::string greeting;
  char buffer[17];
  // TCP may deliver the greeting in pieces, so this asks for what is still missing of the 17
  // bytes. The first 16 go into the hash; the last is dropped.
  while (greeting.size() < 17) {
    ssize_t n = recv(fd, buffer, 17 - greeting.size(), 0);
    if (n <= 0) return -1;
    greeting.append(buffer, static_cast<size_t>(n));
  }
  std::string reply = sha1_hex(greeting.substr(0, 16) + "secret") + "\nx\n";
  (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  return fd;
}

class ConnectSim : public ConnectFixture {
 protected:
  void SetUp() override {
    ConnectFixture::SetUp();
    if (!have_window) return;
    if (!Simulator::available()) GTEST_SKIP() << "no simulator at " << kSimulator;
  }
  void TearDown() override {
    ConnectFixture::TearDown();
    sim.stop();
  }

  // Received lines of a client once there are count of them.
  Lines received(const std::string& who, size_t count) {
    // The outcome of the wait is not checked, so the list can be shorter than count. Check its
    // size before using an index.
    pump_until([&] { return sim.received(who).size() >= count; });
    return sim.received(who);
  }

  void open_tcp_dialog(const std::string& password) {
    ASSERT_TRUE(sim.start({"-p", "0"}));
    open_dialog();
    set_network("127.0.0.1", std::to_string(sim.port), password);
    // Taken while the simulator's pipes and the dialog are open but no connection has been made
    // yet.
    fds = open_fds();
  }

  Simulator sim;
};

class ConnectSimLogin : public ConnectSim, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnectSimLogin, ConnectsAndPushesTheLocalSettings) {
  open_tcp_dialog(GetParam());
  press_ok();
  EXPECT_FALSE(unlocked());
  ASSERT_TRUE(pump_until([this] { return connected(); })) << "status: " << status();
  EXPECT_EQ("Waiting for tuner...", log.texts.back());
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_STREQ("Disconnect", gtk_widget_get_tooltip_text(ui.b_connection));

  // Volume, squelch, mode, antenna, frequency, AGC, bandwidth, de-emphasis, gain.
  Lines lines = received("#1", 10);
  // Ten lines were awaited: the "x" and these nine. That puts M at index 3 and T at index 5.
  EXPECT_EQ("YQMZTAFDG", commands_after_start(lines));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ("T87500", lines[5]);
  EXPECT_EQ("M0", lines[3]);

  disconnect_with_toggle();
  EXPECT_EQ("X", received("#1", 11).back());
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  expect_nothing_left_open();
}

INSTANTIATE_TEST_SUITE_P(Access, ConnectSimLogin, ::testing::Values("secret", "guest"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ConnectSim, WrongPasswordThenTheRightOne) {
  open_tcp_dialog("not the password");
  press_ok();
  ASSERT_TRUE(pump_until([] { return status() == "Incorrect password."; })) << status();
  EXPECT_TRUE(unlocked());
  // Once the thread has ended, the loop runs on for a while to show that nothing arriving late
  // replaces the password message with the closed one.
  ASSERT_TRUE(pump_until([] { return tuner.thread == nullptr; }));
  pump_for(300);
  EXPECT_EQ("Incorrect password.", status());
  EXPECT_FALSE(seen(kClosed));
  EXPECT_TRUE(ui_test_messages().empty());

  gtk_entry_set_text(GTK_ENTRY(dialog()->e_password), "secret");
  press_ok();
  ASSERT_TRUE(pump_until([this] { return connected(); })) << status();
  // The refused attempt was client "#1", so the second login is "#2".
  EXPECT_EQ("YQMZTAFDG", commands_after_start(received("#2", 10)));
}

TEST_F(ConnectSim, AnotherUserOnlineMeansNoPush) {
  ASSERT_TRUE(sim.start({"-p", "0"}));
  int other = other_user(sim.port);
  ASSERT_GE(other, 0);
  // Waiting for the other user's "x" settles that it is "#1" and online before the dialog connects
  // as "#2".
  ASSERT_EQ(1u, received("#1", 1).size());
  open_dialog();
  set_network("127.0.0.1", std::to_string(sim.port), "secret");
  press_ok();
  ASSERT_TRUE(pump_until([this] { return connected(); })) << status();
  // A push that should not come cannot be waited for by count, so some time is given in which it
  // would show up.
  pump_for(500);
  EXPECT_EQ((Lines{"x"}), sim.received("#2"));
  close(other);
}

TEST_F(ConnectSim, SerialTunerOnItsPseudoTerminal) {
  ASSERT_TRUE(sim.start({"--serial"}));
  conf_update_string_const(&conf.connection.serial, sim.device.c_str());
  conf.connection.network = FALSE;
  open_dialog();
  gchar* port = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(dialog()->c_serial));
  EXPECT_EQ(sim.device, port ? port : "");
  g_free(port);
  fds = open_fds();
  press_ok();
  EXPECT_EQ("Waiting for tuner...", status());
  ASSERT_TRUE(pump_until([this] { return connected(); })) << status();
  EXPECT_EQ("YQMZTAFDG", commands_after_start(received("serial", 10)));
  EXPECT_EQ("TUVEX / " + sim.device, gtk_window_get_title(GTK_WINDOW(ui.window)));

  disconnect_with_toggle();
  EXPECT_EQ("X", received("serial", 11).back());
  expect_nothing_left_open();
}

TEST_F(ConnectSim, SimulatorGoneBeforeReady) {
  ASSERT_TRUE(sim.start({"--serial"}));
  conf_update_string_const(&conf.connection.serial, sim.device.c_str());
  conf.connection.network = FALSE;
  // The delay is 0.3 s. sim.stop() below returns after the child has been waited for, so its
  // terminal is gone by then.
  tuner_thread_serial_delay_us = 300000;  // the tuner is gone before "x" goes out
  open_dialog();
  press_ok();
  EXPECT_EQ("Waiting for tuner...", status());
  sim.stop();
  ASSERT_TRUE(pump_until([] { return status() == kClosed; })) << status();
  EXPECT_TRUE(unlocked());
  EXPECT_FALSE(tuner.thread);
}

}  // namespace
