// "Identify stations" in the scan window: when it refuses to start, what
// its progress row shows, and the scan key ending it where it began.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf.h"
#include "scan.h"
#include "scheduler.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "survey.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui.h"

namespace {

// 87.5 to 88.5 MHz with stations at 87.7 and 88.2 over a floor of 10 dBf.
tuner_scan_t* two_stations() {
  std::string text;
  // Eleven points, both ends included, so the text runs "87500=10,87600=10,87700=50," and so on,
  // each entry closed by a comma. The peaks stand 40 and 30 dB above the floor, well over the 10
  // dB a survey asks for.
  for (int f = 87500; f <= 88500; f += 100)
    text += std::to_string(f) + "=" + (f == 87700 ? "50" : f == 88200 ? "40" : "10") + ",";
  return tuner_scan_parse(text.c_str());
}

class ScanSurvey : public UiTest {
 protected:
  // Messages are cleared last, so that whatever opening the window and clearing the scan reported
  // is not taken for a survey's answer. Without a window nothing is opened, and each test returns
  // early on the same flag.
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    scan_dialog();
    scan_menu_clear();
    ui_test_messages().clear();
  }
  // The survey ends while its window still exists, and the loop is pumped so that pending events
  // run before the base fixture tears down.
  void TearDown() override {
    survey_stop();
    if (scan.window) gtk_widget_destroy(scan.window);
    ui_test_pump();
    UiTest::TearDown();
  }
  // Pumps the main loop first so that a message still on its way is seen, then gives the text of
  // the newest one, or an empty string if there is none.
  static std::string message() {
    ui_test_pump();
    return ui_test_messages().empty() ? "" : ui_test_messages().back().text;
  }
};

TEST_F(ScanSurvey, RefusesWhatItCannotSurvey) {
  if (!have_window) return;
  // The flags build the state for one refusal per row: "running" leaves out the signal report that
  // would end the scan, and "flat" feeds three equal levels, in which no peak can stand out.
  const struct {
    const char* name;
    bool connect, scan, running, scheduler, flat;
    const char* text;
  } cases[] = {
      {"no tuner", false, true, false, false, false, "A station survey needs a tuner."},
      {"no scan", true, false, false, false, false, "There is no scan to take the stations from."},
      {"scan running", true, true, true, false, false,
       "A station survey cannot start while a scan or the scheduler runs."},
      {"scheduler", true, true, false, true, false,
       "A station survey cannot start while a scan or the scheduler runs."},
      {"no peak", true, true, false, false, true,
       "The scan shows no station 10 dB above its noise floor."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the global tuner and scan state, so each starts from a reset.
    ui_test_reset();
    scan_dialog();
    scan_menu_clear();
    if (c.connect) ui_test_connect();
    if (c.scan)
      scan_update(c.flat ? tuner_scan_parse("87500=10,87600=10,87700=10,") : two_stations());
    if (!c.running) scan_update_value(88000, 10);  // the scan's end
    if (c.scheduler) {
      ui_test_set_scheduler({{87700, 60}});
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
    }
    ui_test_messages().clear();
    scan_menu_survey();
    EXPECT_FALSE(survey_running());
    EXPECT_EQ(message(), c.text);
    if (c.scheduler) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), FALSE);
    ui_test_disconnect();
  }
}

TEST_F(ScanSurvey, ShowsItsProgressAndTheScanKeyEndsIt) {
  if (!have_window) return;
  ui_test_connect();
  ui_test_feed("T90000");
  scan_update(two_stations());
  scan_update_value(90000, 10);
  // Reading the commands also empties the list, so the next read holds only what the survey sends.
  ui_test_commands();

  scan_menu_survey();
  ASSERT_TRUE(survey_running());
  ui_test_pump();
  EXPECT_FALSE(gtk_widget_get_sensitive(scan.b_start)) << "no scan during a survey";
  const std::vector<std::string> first = ui_test_commands();
  // Only the first station is tuned; 88.2 has to wait its turn.
  EXPECT_EQ(first, std::vector<std::string>{"T87700"});

  // The window closed and opened again shows the same progress.
  gtk_widget_destroy(scan.window);
  scan_dialog();
  GtkWidget* progress = nullptr;
  // Depth-first walk over the panel's widgets with an explicit stack, ending at the first label
  // whose text starts with "Identifying".
  std::vector<GtkWidget*> stack = {scan.box_panel};
  while (!stack.empty() && !progress) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (GTK_IS_LABEL(w) && g_str_has_prefix(gtk_label_get_text(GTK_LABEL(w)), "Identifying"))
      progress = w;
    else if (GTK_IS_CONTAINER(w)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = children; l; l = l->next) stack.push_back(GTK_WIDGET(l->data));
      // Frees the list alone; the widgets still belong to their container.
      g_list_free(children);
    }
  }
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(text_of(progress), "Identifying 1 of 2\n87.7 MHz");
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_parent(progress)));
  EXPECT_FALSE(gtk_widget_get_sensitive(scan.b_start));

  // During a survey the scan key stops it and starts no scan: the one command that follows is the
  // return to 90.0 MHz.
  scan_try_toggle(false);
  EXPECT_FALSE(survey_running());
  EXPECT_EQ(ui_test_commands(), std::vector<std::string>{"T90000"}) << "back where it started";
  EXPECT_TRUE(gtk_widget_get_sensitive(scan.b_start));
  // The row is hidden, not destroyed, so the label found above can still be used here.
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_parent(progress)));
  // The station cut short at 87.7 counts under none of the three results.
  EXPECT_EQ(message(), "Stopped.\nFound: 0\nSilent: 0\nTimed out: 0");
  EXPECT_EQ(ui_test_messages().back().title, "Station survey");
}

TEST_F(ScanSurvey, TheSchedulerStartedMeanwhileEndsIt) {
  if (!have_window) return;
  ui_test_connect();
  ui_test_feed("T90000");
  scan_update(two_stations());
  scan_update_value(90000, 10);
  scan_menu_survey();
  ASSERT_TRUE(survey_running());
  ui_test_set_scheduler({{95000, 60}});
  // Drops the survey's own tuning to 87.7, leaving only commands sent from the scheduler's start
  // onwards.
  ui_test_commands();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
  EXPECT_TRUE(main_loop_pump_until([] { return !survey_running(); }, 2000));
  EXPECT_NE(message().find("Stopped."), std::string::npos);
  // The scheduler's frequency stays: the survey does not tune back over it.
  EXPECT_EQ(ui_test_commands(), std::vector<std::string>{"T95000"});
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), FALSE);
}

}  // namespace
