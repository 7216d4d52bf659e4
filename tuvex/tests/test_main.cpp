// The program's start-up as a user runs it: the "-c" option picks the
// configuration file, a missing argument falls back to the default with a
// message, and unknown options do not stop the program.
//
// Each run starts the real tuvex with an unreadable configuration file in
// place: the program keeps such a file aside as <file>.bak before it uses the
// defaults, which shows which file it read.

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <string>
#include <vector>

#include "support/log_guard.h"

namespace {

const char program[] = BUILD_DIR "/tuvex/tuvex";
const char message[] = "No configuration path argument found, using default.\n";
const char unreadable[] = "this is not a key file\n";

struct run_case {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the given configuration file
  bool reads_given;               // else the default file
  int messages;                   // times the message above is printed
  const char* parser_says;        // part of the option parser's own report, or null
};

const run_case cases[] = {
    {"path", {"-c", "@"}, true, 0, nullptr},
    {"no_option", {}, false, 0, nullptr},
    {"missing_argument", {"-c"}, false, 1, "requires an argument"},
    {"unknown_option", {"-q"}, false, 0, "invalid option"},
    {"unknown_then_missing", {"-q", "-c"}, false, 1, "invalid option"},
};

class Startup : public ::testing::TestWithParam<run_case> {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(g_file_test(program, G_FILE_TEST_IS_EXECUTABLE)) << program;
    char tmpl[] = "/tmp/tuvex-main-XXXXXX";
    dir = g_mkdtemp(tmpl);
    config_home = dir + "/config";
    default_file = config_home + "/tuvex/tuvex.conf";
    given_file = dir + "/given.conf";
    g_mkdir_with_parents((config_home + "/tuvex").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(default_file.c_str(), unreadable, -1, nullptr));
    ASSERT_TRUE(g_file_set_contents(given_file.c_str(), unreadable, -1, nullptr));
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!dir.empty()) {
      std::string command = "rm -rf '" + dir + "'";
      if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
  }

  // Starts the program, waits until it has read one of the two files, ends
  // it and returns what it wrote on standard error.
  std::string run(const std::vector<std::string>& args) {
    std::vector<std::string> argv_s = {program};
    for (const std::string& a : args) argv_s.push_back(a == "@" ? given_file : a);
    std::vector<char*> argv;
    argv.reserve(argv_s.size());
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    gchar** envp = g_get_environ();
    envp = g_environ_setenv(envp, "XDG_CONFIG_HOME", config_home.c_str(), TRUE);
    envp = g_environ_setenv(envp, "NO_AT_BRIDGE", "1", TRUE);
    int err_fd = -1;
    GError* error = nullptr;
    gboolean started = g_spawn_async_with_pipes(
        nullptr, argv.data(), envp,
        (GSpawnFlags)(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
        &pid, nullptr, nullptr, &err_fd, &error);
    g_strfreev(envp);
    if (!started) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return "";
    }

    gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!exists(given_file + ".bak") && !exists(default_file + ".bak") &&
           g_get_monotonic_time() < end)
      g_usleep(20000);
    // A moment more, in case it went on to read the other file as well.
    g_usleep(200000);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_fd, buffer, sizeof(buffer))) > 0) output.append(buffer, n);
    close(err_fd);
    return output;
  }

  static bool exists(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
  }

  std::string dir, config_home, default_file, given_file;
  GPid pid = -1;
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST_P(Startup, ReadsTheChosenConfiguration) {
  const run_case& c = GetParam();
  std::string err = run(c.args);
  EXPECT_EQ(exists(given_file + ".bak"), c.reads_given) << err;
  EXPECT_EQ(exists(default_file + ".bak"), !c.reads_given) << err;
  EXPECT_EQ(count(err, message), (size_t)c.messages) << err;
  EXPECT_EQ(std::vector<std::string>{}, log_guard_scan(err)) << "GLib criticals or warnings";
  if (c.parser_says) {
    EXPECT_NE(err.find(c.parser_says), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, Startup, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Help and version are answered on standard output without a window: the
// run has no display, so a program that tried to open one would fail.
TEST(Queries, AnswerOnStandardOutputWithoutAWindow) {
  ASSERT_TRUE(g_file_test(program, G_FILE_TEST_IS_EXECUTABLE)) << program;
  const struct {
    std::vector<std::string> args;
    const char* says;
  } queries[] = {
      {{"--help"}, "Usage: tuvex [-c FILE]"},
      {{"-h"}, "Usage: tuvex [-c FILE]"},
      {{"-q", "--help"}, "Usage: tuvex [-c FILE]"},
      {{"--version"}, "tuvex " PROJECT_VERSION "\n"},
  };
  for (const auto& q : queries) {
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), q.args.begin(), q.args.end());
    std::vector<char*> argv;
    argv.reserve(argv_s.size());
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar** envp = g_environ_unsetenv(g_get_environ(), "DISPLAY");
    envp = g_environ_unsetenv(envp, "WAYLAND_DISPLAY");
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                             &err, &status, &error))
        << error->message;
    g_strfreev(envp);
    std::string stdout_text = out, stderr_text = err;
    g_free(out);
    g_free(err);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << q.args.back() << ": " << stderr_text;
    EXPECT_EQ(0u, stdout_text.find(q.says)) << q.args.back() << ": " << stdout_text;
    if (q.args.size() == 1) {
      EXPECT_EQ("", stderr_text) << q.args.back();
    }
  }
}

// "-c" takes the next argument as its path, whatever it looks like.
TEST(Queries, APathAfterDashCIsNoQuery) {
  const char* argv[] = {program, "-c", "--help", nullptr};
  gchar** envp = g_environ_unsetenv(g_get_environ(), "DISPLAY");
  envp = g_environ_unsetenv(envp, "WAYLAND_DISPLAY");
  gchar* out = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), envp, G_SPAWN_STDERR_TO_DEV_NULL,
                           nullptr, nullptr, &out, nullptr, &status, nullptr));
  g_strfreev(envp);
  EXPECT_EQ(std::string::npos, std::string(out).find("Usage")) << out;
  EXPECT_FALSE(g_spawn_check_wait_status(status, nullptr)) << "went on to open the window";
  g_free(out);
}

}  // namespace
