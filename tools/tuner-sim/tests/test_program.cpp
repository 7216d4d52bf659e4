// The tuner-sim program itself, as a user starts it: TCP on loopback with a
// password from the environment, and the serial tuner on a pseudo-terminal.

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>

#include <string>
#include <vector>

#include "librds/librds.h"
#include "support/sim-test.h"

namespace {

// A pid of 0 means there is no process left to wait for or kill.
struct program_t {
  GPid pid = 0;
  sim_test_link_t out;  // its standard output
  int err = -1;
};

bool spawn(program_t* p, std::vector<std::string> args, const char* password) {
  std::vector<char*> argv;
  // The program's name goes in before any pointers are taken, because inserting can move the
  // strings that argv points to.
  args.insert(args.begin(), TUNER_SIM_EXE);
  argv.reserve(args.size());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char** env = g_get_environ();
  // Passwords set in the environment of whoever runs the tests are removed, so a null password
  // really means none.
  env = g_environ_unsetenv(env, "TUNER_SIM_PASSWORD");
  env = g_environ_unsetenv(env, "TUNER_SIM_GUEST_PASSWORD");
  if (password) env = g_environ_setenv(env, "TUNER_SIM_PASSWORD", password, TRUE);
  GError* e = nullptr;
  // Leaving the child unreaped lets wait_exit collect its status; standard output and error arrive
  // through pipes.
  gboolean ok =
      g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                               nullptr, &p->pid, nullptr, &p->out.fd, &p->err, &e);
  g_strfreev(env);
  if (!ok) {
    ADD_FAILURE() << e->message;
    g_error_free(e);
  }
  return ok;
}

// Exit status, or -1 when it does not end within the time.
int wait_exit(program_t* p, int timeout_ms) {
  // Checks every 10 ms without blocking, so a program that hangs fails the test instead of
  // stalling it.
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    int status = 0;
    if (waitpid(p->pid, &status, WNOHANG) == p->pid) {
      // Cleared so that TearDown does not signal a process number that may since belong to another
      // process.
      p->pid = 0;
      // Death by a signal is reported the way a shell does: SIGKILL, number 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    g_usleep(10000);
  }
  return -1;
}

// Reads until the other end is closed, so it blocks while the program still runs; call it after
// wait_exit.
std::string read_all(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

class Program : public testing::Test {
 protected:
  program_t program;

  void TearDown() override {
    // Reached with a live process when a test ended early, so that nothing is left running.
    if (program.pid) {
      kill(program.pid, SIGKILL);
      wait_exit(&program, 5000);
    }
    sim_test_close(&program.out);
    if (program.err >= 0) close(program.err);
  }

  // Stops it as a user would and expects a clean exit.
  void stop() {
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
    // Zero shows that the program handled the signal; being killed by it would give 143.
    EXPECT_EQ(wait_exit(&program, 5000), 0);
  }
};

// Feeds R lines to the decoder until its PS reads `ps` or the time runs out.
bool decode_until_ps(sim_test_link_t* link, librds_t* rds, const std::u16string& ps) {
  auto match = [&](const std::string& l) {
    // The decoder takes the group without its leading R.
    if (l[0] == 'R') librds_parse_string(rds, l.c_str() + 1);
    const librds_string_t* text = librds_get_ps(rds);
    // Compared after every line. The PS has eight characters, so the expected text includes the
    // blanks that pad it.
    return std::u16string(reinterpret_cast<const char16_t*>(librds_string_get_content(text)),
                          librds_string_get_length(text)) == ps;
  };
  return sim_test_wait_line(link, match, 10000);
}

TEST_F(Program, ServesTcpOnLoopbackWithThePasswordFromTheEnvironment) {
  // Port 0 lets the system choose a free port, which the first output line then tells. The higher
  // speed shortens the waits for RDS.
  ASSERT_TRUE(spawn(&program, {"--port", "0", "--speed", "4", "--seed", "1", "--rds-errors", "0"},
                    "s3cret"));
  std::string line;
  ASSERT_TRUE(sim_test_read_line(&program.out, &line, 5000));
  ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
  int port = atoi(line.c_str() + strlen("listening on 127.0.0.1:"));

  sim_test_link_t client;
  client.fd = sim_test_connect(port);
  ASSERT_GE(client.fd, 0);
  ASSERT_TRUE(sim_test_login(&client, "s3cret"));
  sim_test_send(&client, "x\n");
  std::vector<std::string> seen;
  ASSERT_TRUE(sim_test_wait_line(
      &client, [](const std::string& l) { return l == "OK"; }, 5000, &seen));
  // The exact lines in their exact order: the user count, then the whole state at its defaults,
  // closed by the OK that full users get.
  EXPECT_EQ(seen, (std::vector<std::string>{"o1,0", "M0", "T87500", "A2", "D0", "F-1", "G00",
                                            "Y100", "Q0", "Z0", "V0", "I66", "OK"}));

  librds_t* rds = librds_new();
  EXPECT_TRUE(decode_until_ps(&client, rds, u"SIM ONE "));
  sim_test_send(&client, "T93400\n");
  ASSERT_TRUE(sim_test_wait_line(
      &client, [](const std::string& l) { return l == "T93400"; }, 5000));
  // Forgets the first station, so the PS found next can only come from the newly tuned one.
  librds_clear(rds);
  EXPECT_TRUE(decode_until_ps(&client, rds, u"CLASSIC "));
  librds_free(rds);

  // The signal makes the program send an event line to its clients.
  kill(program.pid, SIGUSR1);
  EXPECT_TRUE(sim_test_wait_line(
      &client, [](const std::string& l) { return l == "!"; }, 5000));

  // A wrong password is answered with a0 and the connection closed, while the first client is
  // still connected.
  sim_test_link_t wrong;
  wrong.fd = sim_test_connect(port);
  ASSERT_TRUE(sim_test_login(&wrong, "secret"));
  ASSERT_TRUE(sim_test_read_line(&wrong, &line, 5000));
  EXPECT_EQ(line, "a0");
  EXPECT_TRUE(sim_test_wait_closed(&wrong, 5000));
  sim_test_close(&wrong);
  sim_test_close(&client);
  stop();
}

int open_tty(const std::string& path) {
  // O_NOCTTY keeps the device from becoming the controlling terminal of the test process.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode turns off echo and line editing, which would otherwise alter the protocol's bytes.
  cfmakeraw(&t);
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

TEST_F(Program, ActsAsASerialTunerOnAPseudoTerminalWithAStableLink) {
  char* dir = g_dir_make_tmp("tuner-sim-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  std::string link = std::string(dir) + "/tuner";
  ASSERT_TRUE(spawn(&program, {"--serial", "--link", link, "--speed", "4"}, nullptr));
  std::string device;
  ASSERT_TRUE(sim_test_read_line(&program.out, &device, 5000));
  EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
  char target[256] = "";
  // readlink adds no terminator; the buffer starts zeroed and its last byte is left free, so the
  // text always ends.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(device, target);

  // Twice: the device must work again after the first program closed it.
  for (int round = 0; round < 2; round++) {
    sim_test_link_t tty;
    tty.fd = open_tty(link);
    ASSERT_GE(tty.fd, 0);
    if (round == 0) {
      ASSERT_EQ(ioctl(tty.fd, TIOCEXCL), 0);  // as a serial client does
    } else {
      // The first program's exclusive mode must not lock out the next one.
      int exclusive = 1;
      // Polls for up to 2 s, 200 times 10 ms, as the simulator may need a moment to notice that
      // the first program has gone.
      for (int i = 0; i < 200 && exclusive; i++, g_usleep(10000))
        ioctl(tty.fd, TIOCGEXCL, &exclusive);
      EXPECT_EQ(exclusive, 0);
    }
    sim_test_send(&tty, "x\n");
    std::vector<std::string> seen;
    ASSERT_TRUE(sim_test_wait_line(
        &tty, [](const std::string& l) { return l == "OK"; }, 5000, &seen));
    EXPECT_EQ(seen.front(), "M0");  // no login and no user count on serial
    sim_test_send(&tty, "T89700\n");
    EXPECT_TRUE(sim_test_wait_line(
        &tty, [](const std::string& l) { return l == "T89700"; }, 5000));
    // A PI line after the retune shows that the timed stream runs too, not just the echo.
    EXPECT_TRUE(sim_test_wait_line(
        &tty, [](const std::string& l) { return l == "P6A02"; }, 5000));
    // The first round takes its leave with X and the second just closes the device.
    if (round == 0) sim_test_send(&tty, "X\n");
    sim_test_close(&tty);
  }
  stop();
  // The link has to be gone once the program ends; rmdir also needs the directory to be empty.
  EXPECT_FALSE(g_file_test(link.c_str(), G_FILE_TEST_IS_SYMLINK));
  rmdir(dir);
  g_free(dir);
}

TEST_F(Program, StopsWithTheProgramThatStartedIt) {
  // Orphans come to this process, so their exit can be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // The shell starts the simulator in the background and prints its process number, the only
  // output as the simulator's own is discarded. The exec turns the shell itself into the sleep, so
  // the simulator's parent ends after 0.3 s.
  std::string script =
      std::string("\"$0\" --port 0 --stop-with-parent >/dev/null & echo $!; exec sleep 0.3");
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), TUNER_SIM_EXE, nullptr};
  char** env = g_environ_setenv(g_get_environ(), "TUNER_SIM_PASSWORD", "x", TRUE);
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), env,
                                       G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &program.pid,
                                       nullptr, &program.out.fd, nullptr, nullptr));
  g_strfreev(env);
  std::string line;
  ASSERT_TRUE(sim_test_read_line(&program.out, &line, 5000));
  // Holds only the process number: the simulator is a grandchild whose output is not captured
  // here.
  program_t simulator;
  simulator.pid = atoi(line.c_str());
  ASSERT_GT(simulator.pid, 0);
  EXPECT_EQ(wait_exit(&program, 5000), 0);  // the shell
  // Works because the orphan has become a child of this process; waitpid accepts nothing else.
  EXPECT_EQ(wait_exit(&simulator, 5000), 0);
  // TearDown knows only the fixture's program, so a simulator that did not stop is ended here.
  if (simulator.pid) kill(simulator.pid, SIGKILL);
}

TEST_F(Program, PrintsItsVersionWithoutStarting) {
  ASSERT_TRUE(spawn(&program, {"--version"}, nullptr));  // no password needed for this
  EXPECT_EQ(wait_exit(&program, 5000), 0);
  std::string line;
  ASSERT_TRUE(sim_test_read_line(&program.out, &line, 5000));
  EXPECT_EQ(line, "tuner-sim " PROJECT_VERSION);
  // Nothing may go to standard error. The program has already ended, so this read cannot block.
  EXPECT_EQ(read_all(program.err), "");
}

// A FIFO given as the recording: refused at once, the file named, where the
// program used to wait for a writer for ever.
TEST_F(Program, RefusesAFifoAsTheRecording) {
  char* dir = g_dir_make_tmp("tuner-sim-fifo-XXXXXX", nullptr);
  ASSERT_NE(nullptr, dir);
  const std::string fifo = std::string(dir) + "/groups.spy";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_TRUE(spawn(&program, {"--port", "0", "--replay", fifo}, "x"));
  // Ending with a status within the time shows that the program did not block on opening the FIFO.
  EXPECT_EQ(wait_exit(&program, 5000), 2);
  EXPECT_NE(read_all(program.err).find("cannot read " + fifo + ": not a regular file"),
            std::string::npos);
  // g_rmdir removes only an empty directory, so the FIFO goes first.
  unlink(fifo.c_str());
  g_rmdir(dir);
  g_free(dir);
}

// One way to start the program wrongly and a piece of the message it must give. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct refusal_t {
  const char* name;
  std::vector<std::string> args;
  const char* password;
  const char* message;
};

// googletest finds this by its name and prints the case by its name instead of as raw bytes.
void PrintTo(const refusal_t& r, std::ostream* os) { *os << r.name; }

class Refusal : public Program, public testing::WithParamInterface<refusal_t> {};

TEST_P(Refusal, StopsWithAMessage) {
  const refusal_t& r = GetParam();
  ASSERT_TRUE(spawn(&program, r.args, r.password));
  EXPECT_NE(wait_exit(&program, 5000), 0);
  EXPECT_NE(read_all(program.err).find(r.message), std::string::npos);
}

// Each case has one thing wrong. All but the first supply a password, so that its absence is not
// what stops them. The last one expects the group and the key to be named.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(refusal_t{"NoPassword", {"--port", "0"}, nullptr, "no password"},
                    refusal_t{"BadOption", {"--speed", "0"}, "x", "--speed"},
                    refusal_t{"BadOffset", {"--offset", "9:100"}, "x", "--offset"},
                    refusal_t{"MissingStationFile",
                              {"--stations", "/nonexistent/stations"},
                              "x",
                              "nonexistent"},
                    refusal_t{"BadStationFile",
                              {"--stations", TEST_DATA_DIR "/bad-stations.conf"},
                              "x",
                              "[Broken] af"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
