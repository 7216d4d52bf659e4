// Hostile tuner input from a scripted loopback server, through the real
// reader thread and its hand-over into the real main window. A GLib critical
// or warning on the way fails the test (support/log_guard).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/script_server.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui.h"

namespace {

class UiHostile : public UiTest {
 protected:
  // Serves the lines, then a volume report that tells when they have all
  // been handled; returns then, with the link still open.
  void serve(std::vector<std::string> lines) {
    lines.emplace_back("Y77");
    server.lines = lines;
    server.start();
    int fd = server.connect_client();
    ASSERT_GE(fd, 0);
    tuner.volume = 0;
    tuner.thread = tuner_thread_new(TUNER_THREAD_SOCKET, fd);
    const gint64 end = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
    while (tuner.volume != 77 && g_get_monotonic_time() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    ASSERT_EQ(77, tuner.volume) << "the lines were not all handled";
  }
  void TearDown() override {
    UiTest::TearDown();  // ends the link
    server.stop();
  }
  script_server server;
};

TEST_F(UiHostile, TheGuardCatchesWarnings) {
  EXPECT_NONFATAL_FAILURE(g_warning("a warning from the test"), "a warning from the test");
  EXPECT_NONFATAL_FAILURE(g_critical("a critical from the test"), "a critical from the test");
}

// Interference meters take any int: the label needs more room than percents.
TEST_F(UiHostile, InterferenceOfAnySizeIsShown) {
  const std::string line = "Ss40,1000000,2147483647";
  serve({"T87500", line, line, line, line});
  EXPECT_EQ("CCI: <b>1000000%</b>", markup_of(ui.l_cci));
  EXPECT_EQ("ACI: <b>2147483647%</b>", markup_of(ui.l_aci));
}

}  // namespace
