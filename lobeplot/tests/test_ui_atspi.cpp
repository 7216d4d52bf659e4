// What a screen reader gets from the pattern window and its dialogs over the
// accessibility bus: each is walked from outside while it is open, every node
// asked for its states, and no critical or warning may come of it; every
// entry, spin button and button has a name, and a message dialog is
// announced by its title.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "../../common/tests/atspi_walk.h"
#include "pattern-ui-dialogs.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "support/ui_script.h"

namespace {

using namespace ui_script;

const bool joined = (atspi_join_bus(), true);

// Fails the test on any critical or warning logged while it runs.
GLogWriterOutput guard(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR)) {
    const char* message = "";
    for (gsize i = 0; i < n; i++)
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0)
        message = static_cast<const char*>(fields[i].value);
    ADD_FAILURE() << message;
  }
  return g_log_writer_standard_streams(level, fields, n, nullptr);
}

class Atspi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    have_display = joined && getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    g_log_set_writer_func(guard, nullptr, nullptr);
  }
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
    std::string why = atspi_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    ui_script::start();
  }
  void TearDown() override { ui_script::stop(); }
  static bool have_display;
};
bool Atspi::have_display = false;

// A step that walks the dialog it is given, then closes it. The toolkit's file
// chooser keeps hidden parts without names: only what it shows must have one.
step_t walk_and(int response, std::string* output) {
  return [response, output](GtkDialog* d) {
    const char* title = gtk_window_get_title(GTK_WINDOW(d));
    atspi_walk_result walk =
        atspi_walk(title && *title ? title : "About lobeplot", GTK_IS_FILE_CHOOSER(d));
    EXPECT_EQ(walk.status, 0) << walk.output;
    if (output) *output = walk.output;
    return response;
  };
}

TEST_F(Atspi, WindowAndDialogsAreWalkedWithoutComplaint) {
  pattern_t* p = pattern_new();
  pattern_ui_t* ui = pattern_ui(p);
  gtk_widget_show_all(ui->window->window);
  const std::string title = gtk_window_get_title(GTK_WINDOW(ui->window->window));
  atspi_walk_result main = atspi_walk(title.c_str());
  EXPECT_EQ(main.status, 0) << main.output;

  std::string message;
  script = {walk_and(GTK_RESPONSE_CLOSE, &message), walk_and(GTK_RESPONSE_CANCEL, nullptr),
            walk_and(GTK_RESPONSE_CLOSE, nullptr)};
  pattern_ui_dialog(ui->window->window, GTK_MESSAGE_WARNING, "Antenna pattern", "%s", "Nothing.");
  EXPECT_NE(message.find("alert 'Antenna pattern'"), std::string::npos) << message;
  g_slist_free_full(pattern_ui_dialog_import(ui->window->window), g_free);
  pattern_ui_dialog_about(ui->window->window);
  EXPECT_TRUE(script.empty()) << "every dialog showed";

  // And again once they have gone.
  main = atspi_walk(title.c_str());
  EXPECT_EQ(main.status, 0) << main.output;
  pattern_free(p);
}

}  // namespace
