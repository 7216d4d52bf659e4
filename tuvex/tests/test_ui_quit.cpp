// A termination signal while dialogs are stacked over the main window: the
// settings dialog and, over it, the scheduler's "no frequencies" message.
// The RDS log and the group recording are on disk and closed at once, both
// dialogs end, inner first, and the window closes only then, once; nothing
// touches a destroyed widget (a GLib critical fails the test).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conf.h"
#include "dialog-run.h"
#include "rds-record.h"
#include "settings.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"
#include "ui.h"
#include "win32.h"

namespace {

void after(guint ms, std::function<void()> fn) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Everything the RDS log files hold.
std::string rds_log(const std::string& dir) {
  std::string text;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".txt") text += read_file(e.path());
  return text;
}

int visible_dialogs() {
  int n = 0;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    n += GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data));
  g_list_free(tops);
  return n;
}

TEST(UiQuit, SignalEndsStackedDialogsThenClosesTheWindow) {
  if (!ui_test_start()) GTEST_SKIP() << "no display";
  ui_dialog_hook = nullptr;  // the real message dialog
  conf.scheduler.count = 0;
  win32_signals_init();
  const std::string dir = make_temp_dir("tuvex-quit-XXXXXX");
  conf_update_string_const(&conf.logs.log_dir, dir.c_str());
  conf.logs.rds_logging = TRUE;
  ui_test_feed({"M0", "T95000", "P2205"});
  rds_record_start();
  ui_test_group(0x2205, 0x0548, 0xA6A8, 0x5241);

  std::vector<std::string> events;
  after(200, [&] {
    after(200, [&] {
      events.push_back(std::to_string(visible_dialogs()) + " dialogs");
      raise(SIGTERM);
    });
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_scheduler), TRUE);
    events.emplace_back(ui.window ? "message ended" : "message ended without a window");
  });
  settings_dialog(0);
  events.emplace_back(ui.window ? "settings ended" : "settings ended without a window");
  // Before the window closes.
  EXPECT_FALSE(rds_record_active());
  EXPECT_NE(std::string::npos,
            read_file(rds_record_path() ? rds_record_path() : "").find("2205 0548 A6A8 5241 @"));
  EXPECT_NE(std::string::npos, rds_log(dir).find("\tPI\t2205")) << rds_log(dir);

  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (ui.window && g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  EXPECT_EQ(nullptr, ui.window) << "the window stayed";
  EXPECT_EQ((std::vector<std::string>{"2 dialogs", "message ended", "settings ended"}), events);
  EXPECT_EQ(0, visible_dialogs());
  // Asked again while ending: nothing more happens.
  raise(SIGTERM);
  for (int i = 0; i < 50; i++) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(dialog_run_quitting());

  // A failure met from now on (the settings written at the end) cannot wait
  // for a message to be closed: it goes to standard error.
  testing::internal::CaptureStderr();
  ui_dialog(nullptr, GTK_MESSAGE_ERROR, "Configuration",
            "Unable to save the configuration to a file:\n%s", "<x>");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, visible_dialogs());
  EXPECT_NE(std::string::npos,
            err.find(": Configuration: Unable to save the configuration to a file:\n<x>\n"))
      << err;
  remove_tree(dir);
}

}  // namespace
