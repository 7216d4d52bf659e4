// The frequency scheduler with seconds shortened: the order of the switches,
// their dwell times as lower bounds (a timer never fires early), and stopping.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf.h"
#include "scheduler.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;
// One scheduler second lasts 10 ms here, so an entry of 20 seconds dwells for 200 ms.
constexpr guint SECOND_MS = 10;

bool pressed() { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_scheduler)); }

class Scheduler : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    scheduler_second_ms = SECOND_MS;
    ui_test_connect();
    ui_test_feed({"M0", "T87500"});
    // Read and thrown away, so that commands written while connecting are not taken for the
    // scheduler's first switch.
    ui_test_commands();
    start_us = g_get_monotonic_time();
  }
  void TearDown() override {
    // Without a window SetUp returned early and there is nothing to undo. Otherwise the scheduler
    // stops before its list is emptied.
    if (have_window) {
      scheduler_stop();
      ui_test_set_scheduler({});
    }
    UiTest::TearDown();
  }

  // The next command written, with the ms since the previous one (or the
  // start); the tuner's echo follows, as a real tuner's would.
  std::string next_command(gint64* elapsed_ms, int timeout_ms = 5000) {
    // Stays empty if nothing is written in time, which is how the tests check for silence. When
    // several commands arrive in one read, the first is returned and the rest are dropped.
    std::string line;
    main_loop_pump_until(
        [&] {
          auto lines = ui_test_commands();
          if (!lines.empty()) line = lines[0];
          return !line.empty();
        },
        timeout_ms);
    gint64 now = g_get_monotonic_time();
    // Whole milliseconds, rounded down: 99.9 ms reads as 99. The lower bounds in the tests allow 1
    // ms for this.
    if (elapsed_ms) *elapsed_ms = (now - start_us) / 1000;
    // The next interval counts from here, after a timeout too.
    start_us = now;
    if (!line.empty()) ui_test_feed(line.c_str());
    return line;
  }

  gint64 start_us = 0;
};

TEST_F(Scheduler, StepsThroughItsListRoundAndRound) {
  ui_test_set_scheduler({{87600, 10}, {98600, 20}});
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  EXPECT_TRUE(pressed());
  EXPECT_TRUE(scheduler_is_running());
  gint64 ms;
  EXPECT_EQ("T87600", next_command(&ms, 50)) << "tuned at once";
  struct {
    const char* command;
    int dwell_s;  // of the entry before it
  } steps[] = {{"T98600", 10}, {"T87600", 20}, {"T98600", 10}, {"T87600", 20}};
  // The first entry has no dwell before it, so the loop starts with the second. T98600 follows 10
  // seconds of 87600, so ms must be at least 10 * 10 - 1 = 99.
  for (const auto& step : steps) {
    EXPECT_EQ(step.command, next_command(&ms));
    EXPECT_GE(ms, step.dwell_s * gint64{SECOND_MS} - 1) << step.command;
  }
}

TEST_F(Scheduler, ASingleEntryRetunesEveryTimeout) {
  ui_test_set_scheduler({{95000, 5}});
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  for (int i = 0; i < 3; i++) EXPECT_EQ("T95000", next_command(nullptr)) << i;
}

TEST_F(Scheduler, AnEmptyListIsReportedAndTheButtonStaysOff) {
  ui_test_set_scheduler({});
  // The press is undone during this call, since the button is already checked on the next line
  // without running the main loop.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  EXPECT_FALSE(pressed());
  EXPECT_FALSE(scheduler_is_running());
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ(GTK_MESSAGE_INFO, ui_test_messages()[0].type);
  EXPECT_EQ("Frequency scheduler", ui_test_messages()[0].title);
  EXPECT_EQ("No scheduler frequencies defined.\nAdd some in settings first.",
            ui_test_messages()[0].text);
  EXPECT_EQ(Lines{}, ui_test_commands());
}

TEST_F(Scheduler, StoppingDuringADwellStaysOnTheFrequency) {
  ui_test_set_scheduler({{87600, 3}, {98600, 3}});
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  EXPECT_EQ("T87600", next_command(nullptr, 50));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), FALSE);  // the user's click
  EXPECT_FALSE(scheduler_is_running());
  // Waits 100 ms, more than three times the 30 ms dwell, so a timer left running would show
  // itself.
  EXPECT_EQ("", next_command(nullptr, 10 * SECOND_MS)) << "nothing switches any more";

  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  EXPECT_EQ("T87600", next_command(nullptr, 50)) << "a new start begins at the top";
  scheduler_stop();  // what the settings dialog does before replacing the list
  EXPECT_FALSE(pressed());
  EXPECT_EQ("", next_command(nullptr, 10 * SECOND_MS));
}

TEST_F(Scheduler, ADwellOfZeroDoesNotSpin) {
  // Zero and a negative dwell both count as one second, here 10 ms, which the checks below see as
  // at least 9.
  ui_test_set_scheduler({{87600, 0}, {98600, -5}});
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  gint64 ms;
  EXPECT_EQ("T87600", next_command(&ms, 50));
  EXPECT_EQ("T98600", next_command(&ms));
  EXPECT_GE(ms, gint64{SECOND_MS} - 1) << "one second at least";
  EXPECT_EQ("T87600", next_command(&ms));
  EXPECT_GE(ms, gint64{SECOND_MS} - 1);
}

}  // namespace
