// The real program ended by a signal while a message is open: two files handed over by the
// desktop (--open) that do not exist give one import error after the other, and a signal
// during the first must end the program within the bound, with status 0 and without a
// sanitizer's report (the window and its controller used to be freed under the message,
// which read them again once closed). A second signal while it ends changes nothing.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <ostream>
#include <string>
#include <vector>

namespace {

const char* const program = BUILD_DIR "/lobeplot/lobeplot";

// Standard output of a tool, or "" when it fails.
std::string run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* out = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, nullptr, nullptr))
    return "";
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// Shown windows of the process with this exact title.
int windows_titled(GPid pid, const char* title) {
  std::string ids = run_tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                              std::to_string(pid), "--name", std::string("^") + title + "$"});
  // Window ids only, one a line: anything else the tool says is no window.
  int n = 0;
  size_t at = 0;
  for (size_t nl; (nl = ids.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = ids.substr(at, nl - at);
    n += !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
  }
  return n;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

struct signal_case {
  const char* name;
  int signum;
  int times;
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class Signals : public ::testing::TestWithParam<signal_case> {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    char* xdotool = g_find_program_in_path("xdotool");
    g_free(xdotool);
    if (!xdotool) GTEST_SKIP() << "xdotool not installed: the message cannot be seen";
    ASSERT_TRUE(g_file_test(program, G_FILE_TEST_IS_EXECUTABLE)) << program;
    char tmpl[] = "/tmp/lobeplot-signals-XXXXXX";
    dir = g_mkdtemp(tmpl);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (err >= 0) close(err);
    if (!dir.empty()) g_rmdir(dir.c_str());
  }

  std::string dir;
  GPid pid = -1;
  int err = -1;
};

TEST_P(Signals, EndDuringAnImportErrorMessage) {
  const signal_case& c = GetParam();
  const std::string first = dir + "/missing-1.tuvexp", second = dir + "/missing-2.tuvexp";
  const char* argv[] = {program, "--open", first.c_str(), second.c_str(), nullptr};
  gchar** envp = g_environ_setenv(g_get_environ(), "NO_AT_BRIDGE", "1", TRUE);
  ASSERT_TRUE(g_spawn_async_with_pipes(
      nullptr, const_cast<char**>(argv), envp,
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
      nullptr, &pid, nullptr, nullptr, &err, nullptr));
  g_strfreev(envp);

  // The main window and the first message carry the same title.
  gint64 end = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
  int shown = 0;
  while ((shown = windows_titled(pid, "Antenna pattern")) < 2 && g_get_monotonic_time() < end)
    g_usleep(50 * 1000);
  int status = -1;
  ASSERT_EQ(0, waitpid(pid, &status, WNOHANG))
      << "ended by itself, status " << status << ": " << read_all(err);
  ASSERT_EQ(2, shown) << "no import error message";

  for (int i = 0; i < c.times; i++) {
    ASSERT_EQ(0, kill(pid, c.signum));
    g_usleep(20 * 1000);
  }
  end = g_get_monotonic_time() + 8 * G_USEC_PER_SEC;
  while (waitpid(pid, &status, WNOHANG) == 0 && g_get_monotonic_time() < end) g_usleep(10 * 1000);
  const bool ended = waitpid(pid, &status, WNOHANG) != 0;
  EXPECT_TRUE(ended) << "still running 8 s after the signal";
  if (!ended) return;  // TearDown kills it
  pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  const std::string output = read_all(err);
  for (const char* bad : {"Sanitizer", "runtime error", "-CRITICAL **", "-WARNING **"})
    EXPECT_EQ(std::string::npos, output.find(bad)) << output;
}

const signal_case cases[] = {
    {"Term", SIGTERM, 1},
    {"Interrupt", SIGINT, 1},
    {"HangUp", SIGHUP, 1},
    {"TermTwice", SIGTERM, 2},
};

INSTANTIATE_TEST_SUITE_P(Each, Signals, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
