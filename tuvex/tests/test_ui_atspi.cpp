// What a screen reader gets from every window and dialog over the
// accessibility bus: each is walked from outside while it is open, every node
// asked for its states, and no critical or warning may come of it (the log
// guard fails the test); every entry, spin button and button has a name, and a
// message dialog is announced by its title.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../common/tests/atspi_walk.h"
#include "rds-details.h"
#include "scan.h"
#include "settings.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-connect.h"
#include "ui-controls.h"
#include "ui.h"

namespace {

// Before the toolkit starts: this process joins the accessibility bus.
const bool joined = (atspi_join_bus(), true);

class Atspi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(joined);
    std::string why = atspi_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!ui_test_start()) GTEST_SKIP() << "no display";
  }
};

GtkWidget* toplevel(const char* title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (gtk_widget_get_visible(w) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), title) == 0)
      found = w;
  }
  g_list_free(windows);
  return found;
}

std::string expect_walk(const char* window) {
  SCOPED_TRACE(window);
  atspi_walk_result walk = atspi_walk(window);
  EXPECT_EQ(walk.status, 0) << walk.output;
  return walk.output;
}

// Runs open(), which may run a dialog's own loop; the window called title is
// walked once it shows, then closed.
struct modal_t {
  const char* title;
  bool walked = false;
  std::string output;  // what the walk printed
};

gboolean walk_then_close(gpointer data) {
  auto* m = static_cast<modal_t*>(data);
  GtkWidget* window = toplevel(m->title);
  if (!window) return G_SOURCE_CONTINUE;
  m->walked = true;
  m->output = expect_walk(m->title);
  if (GTK_IS_DIALOG(window))
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
  else
    gtk_widget_destroy(window);
  return G_SOURCE_REMOVE;
}

std::string walk_modal(const char* title, const std::function<void()>& open) {
  modal_t m{title};
  guint source = g_timeout_add(20, walk_then_close, &m);
  open();
  for (int i = 0; i < 6000 && !m.walked; i++) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  if (!m.walked) g_source_remove(source);
  EXPECT_TRUE(m.walked) << title << " never showed";
  ui_test_pump();
  EXPECT_EQ(toplevel(title), nullptr) << title << " closed";
  return m.output;
}

TEST_F(Atspi, EveryWindowAndDialogIsWalkedWithoutComplaint) {
  ui_test_feed({"T95000", "Ss45.5,12,3", "PC202"});
  const std::string main_title = gtk_window_get_title(GTK_WINDOW(ui.window));
  expect_walk(main_title.c_str());

  walk_modal("Settings", [] { settings_dialog(SETTINGS_PAGE_INTERFACE); });
  expect_walk(main_title.c_str());  // after the dialog has gone
  walk_modal("Spectral scan", [] { scan_dialog(); });
  walk_modal("RDS details", [] { rds_details_open(); });
  walk_modal("Connect", [] { connection_dialog(FALSE); });
  walk_modal("Signal sampling", [] { ui_test_press(ui.event_sig, 1); });
  expect_walk(main_title.c_str());
}

TEST_F(Atspi, MessageDialogIsAnnouncedByItsTitle) {
  auto hook = ui_dialog_hook;
  ui_dialog_hook = nullptr;
  const std::string output = walk_modal("Frequency scheduler", [] {
    ui_dialog(ui.window, GTK_MESSAGE_WARNING, "Frequency scheduler", "%s", "Nothing to do.");
  });
  ui_dialog_hook = hook;
  EXPECT_NE(output.find("alert 'Frequency scheduler'"), std::string::npos) << output;
}

}  // namespace
