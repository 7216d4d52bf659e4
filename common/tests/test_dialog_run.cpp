// The dialog runner: a dialog ends as gtk_dialog_run's would, and a quit
// request ends every running one, nested ones and those GTK runs itself,
// before the teardown runs, once, outside all their loops.

#include "dialog-run.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class DialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    dialog_run_reset();
    // Nothing here may wait for long: a dialog left open is closed and fails the test.
    watchdog = g_timeout_add(10000, fail_open, this);
  }
  void TearDown() override {
    if (watchdog) g_source_remove(watchdog);
    for (GtkWidget* d : dialogs) gtk_widget_destroy(d);
    dialog_run_reset();
  }

  GtkWidget* dialog(const char* title) {
    GtkWidget* d = gtk_dialog_new_with_buttons(title, nullptr, GTK_DIALOG_MODAL, "_OK",
                                               GTK_RESPONSE_OK, nullptr);
    dialogs.push_back(d);
    return d;
  }

  // Runs `fn` once from the main loop after `ms`, in whichever loop runs then.
  static void after(guint ms, std::function<void()> fn) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  static gboolean fail_open(gpointer data) {
    auto* self = static_cast<DialogRun*>(data);
    ADD_FAILURE() << "a dialog stayed open";
    self->watchdog = 0;
    for (GtkWidget* d : self->dialogs) gtk_widget_hide(d);
    return G_SOURCE_REMOVE;
  }

  // Runs the main loop until `done` or `ms`.
  static void pump_until(const std::function<bool()>& done, int ms = 5000) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (!done() && g_get_monotonic_time() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }

  guint watchdog = 0;

 public:
  std::vector<GtkWidget*> dialogs;
  std::vector<std::string> events;
};

TEST_F(DialogRun, EndsAsTheDialogEnds) {
  const struct {
    const char* name;
    void (*end)(GtkWidget*);
    int response;
  } cases[] = {
      {"answered", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); },
       GTK_RESPONSE_OK},
      {"closed",
       [](GtkWidget* d) {
         GdkEvent* e = gdk_event_new(GDK_DELETE);
         e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(d)));
         gtk_main_do_event(e);
         gdk_event_free(e);
       },
       GTK_RESPONSE_DELETE_EVENT},
      {"hidden", gtk_widget_hide, GTK_RESPONSE_NONE},
      {"destroyed", gtk_widget_destroy, GTK_RESPONSE_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget* d = gtk_dialog_new_with_buttons(c.name, nullptr, GTK_DIALOG_MODAL, "_OK",
                                               GTK_RESPONSE_OK, nullptr);
    g_object_ref_sink(d);
    after(50, [d, &c] { c.end(d); });
    EXPECT_EQ(c.response, dialog_run(GTK_DIALOG(d)));
    EXPECT_EQ(0, dialog_run_depth());
    // Closing leaves the dialog to its caller, as gtk_dialog_run does.
    if (c.end != gtk_widget_destroy) {
      EXPECT_FALSE(gtk_widget_in_destruction(d));
      gtk_widget_destroy(d);
    }
    g_object_unref(d);
  }
}

// Two dialogs stacked, the quit asked from inside the inner one's loop: the
// inner ends first, then the outer, and only then the teardown runs; a
// dialog asked for afterwards does not show.
TEST_F(DialogRun, QuitEndsStackedDialogsBeforeTheTeardown) {
  GtkWidget* outer = dialog("outer");
  GtkWidget* inner = dialog("inner");
  GtkWidget* later = dialog("later");
  after(50, [&] {
    after(50, [&] {
      events.push_back("depth " + std::to_string(dialog_run_depth()));
      dialog_run_quit(
          [](gpointer data) {
            auto* self = static_cast<DialogRun*>(data);
            self->events.push_back("teardown at depth " + std::to_string(dialog_run_depth()));
          },
          this);
      events.emplace_back("asked");
    });
    const int r = dialog_run(GTK_DIALOG(inner));
    events.push_back(r == DIALOG_RUN_QUIT ? "inner quit" : "inner " + std::to_string(r));
    const int again = dialog_run(GTK_DIALOG(later));
    events.push_back(again == DIALOG_RUN_QUIT ? "later quit" : "later " + std::to_string(again));
  });
  const int r = dialog_run(GTK_DIALOG(outer));
  events.push_back(r == DIALOG_RUN_QUIT ? "outer quit" : "outer " + std::to_string(r));
  pump_until([&] { return events.size() >= 6; });
  // A second request changes nothing.
  dialog_run_quit([](gpointer) { ADD_FAILURE() << "second teardown"; }, nullptr);
  pump_until([] { return false; }, 300);

  const std::vector<std::string> expected = {"depth 2",    "asked",      "inner quit",
                                             "later quit", "outer quit", "teardown at depth 0"};
  EXPECT_EQ(expected, events);
  EXPECT_FALSE(gtk_widget_get_visible(later)) << "shown after the quit";
  EXPECT_TRUE(dialog_run_quitting());
}

// A dialog that GTK runs in a loop of its own (as a file chooser asks
// before overwriting) inside one of ours ends too.
TEST_F(DialogRun, QuitEndsADialogGtkRunsItself) {
  GtkWidget* outer = dialog("chooser");
  GtkWidget* question = dialog("overwrite?");
  bool torn = false;
  after(50, [&] {
    after(50, [&] { dialog_run_quit([](gpointer t) { *static_cast<bool*>(t) = true; }, &torn); });
    events.push_back("gtk " + std::to_string(gtk_dialog_run(GTK_DIALOG(question))));
  });
  const int r = dialog_run(GTK_DIALOG(outer));
  pump_until([&] { return torn; });
  EXPECT_EQ(DIALOG_RUN_QUIT, r);
  EXPECT_EQ(std::vector<std::string>{"gtk " + std::to_string(GTK_RESPONSE_NONE)}, events);
  EXPECT_TRUE(torn);
}

// Without a dialog the teardown waits for the main loop, so that the caller
// of the request finishes first.
TEST_F(DialogRun, QuitWithoutADialogTearsDownFromTheMainLoop) {
  int torn = 0;
  dialog_run_quit([](gpointer t) { ++*static_cast<int*>(t); }, &torn);
  EXPECT_EQ(0, torn);
  pump_until([&] { return torn > 0; });
  pump_until([] { return false; }, 300);
  EXPECT_EQ(1, torn);
  EXPECT_EQ(DIALOG_RUN_QUIT, dialog_run(GTK_DIALOG(dialog("after"))));
}

}  // namespace
