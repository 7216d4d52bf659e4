// The end of the main window while a tuner keeps talking: once the window
// is destroyed no timer fires on its widgets and the values still queued
// from the link do nothing; the real program ends cleanly on SIGTERM in the
// middle of a flood, every time. A GLib critical or warning fails a test
// (support/log_guard), and so would a crash.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <string>
#include <vector>

#include "support/log_guard.h"
#include "support/script_server.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui.h"

namespace {

const std::vector<std::string> traffic = {"T87500",
                                          "Ss40.5,12,3",
                                          "P1234",
                                          "R1234000000000000",
                                          "R12340408E0003130",
                                          "A1",
                                          "D1",
                                          "Z1",
                                          "F5",
                                          "Y50",
                                          "Q10",
                                          "G11",
                                          "o1,2",
                                          "Ss41,10,2",
                                          "T87600"};

TEST(UiDestroy, NothingTouchesTheWidgetsOnceTheWindowIsGone) {
  if (!ui_test_start()) GTEST_SKIP() << "no display";
  script_server server;
  server.lines = traffic;
  server.repeat = true;
  server.start();
  int fd = server.connect_client();
  ASSERT_GE(fd, 0);
  tuner.thread = tuner_thread_new(TUNER_THREAD_SOCKET, fd);
  // Values queue up for the main loop, which runs nothing meanwhile.
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (tuner_thread_waiting(tuner.thread) < 1000 && g_get_monotonic_time() < end) g_usleep(1000);
  ASSERT_GE(tuner_thread_waiting(tuner.thread), 1000u);

  gtk_widget_destroy(ui.window);
  EXPECT_EQ(nullptr, ui.window);
  // Long enough for the clock, the title and the control synchronisation
  // to have fired, and for every queued value and the disconnect to run.
  const gint64 until = g_get_monotonic_time() + 2500 * 1000;
  while (g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  EXPECT_EQ(nullptr, tuner.thread) << "the link did not end";
  server.stop();
}

// The real program against a flooding server, terminated at a different
// moment each time: it must end at once with status 0 and say nothing on
// standard error.
TEST(UiDestroy, TerminatedWhileDataArrivesTheProgramEndsCleanly) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string program = BUILD_DIR "/tuvex/tuvex";
  for (int run = 0; run < 8; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    script_server server;
    server.login = true;
    server.lines = traffic;
    server.repeat = true;
    server.start();

    char tmpl[] = "/tmp/tuvex-destroy-XXXXXX";
    ASSERT_NE(nullptr, g_mkdtemp(tmpl));
    const std::string dir = tmpl;
    const std::string conf = dir + "/tuvex.conf";
    const std::string text =
        "[connection]\nnetwork=true\nhost=127.0.0.1;\nport=" + std::to_string(server.port()) +
        "\n\n[interface]\nauto_connect=true\n";
    ASSERT_TRUE(g_file_set_contents(conf.c_str(), text.c_str(), -1, nullptr));

    const char* argv[] = {program.c_str(), "-c", conf.c_str(), nullptr};
    gchar** envp = g_environ_setenv(g_get_environ(), "NO_AT_BRIDGE", "1", TRUE);
    GPid pid = 0;
    int err = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(
        nullptr, const_cast<char**>(argv), envp,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
        nullptr, &pid, nullptr, nullptr, &err, nullptr));
    g_strfreev(envp);

    // Connected and flooded, then terminated 0 to 1.4 s later.
    const gint64 end = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
    while (server.sent() < 2000 && g_get_monotonic_time() < end) g_usleep(5000);
    EXPECT_GE(server.sent(), 2000) << "no flood";
    g_usleep(static_cast<gulong>(run) * 200000);
    const gint64 t0 = g_get_monotonic_time();
    kill(pid, SIGTERM);
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0 && g_get_monotonic_time() - t0 < 10 * G_USEC_PER_SEC)
      g_usleep(5000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running 10 s after SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err, buffer, sizeof buffer)) > 0) output.append(buffer, n);
    close(err);
    EXPECT_EQ(std::vector<std::string>{}, log_guard_scan(output)) << output;
    server.stop();
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }
}

}  // namespace
