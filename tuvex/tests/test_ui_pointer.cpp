// The window's clickable texts and step buttons under real input: pointer
// presses go through the X server (xdotool), as a user's do, so a widget
// with a window of its own over an event box shows; the step buttons also
// answer the keyboard and a screen reader's "click".

#include <atk/atk.h>

#include <functional>
#include <string>
#include <vector>

#include "conf.h"
#include "rds-details.h"
#include "support/ui_fixture.h"
#include "tuner-callbacks.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

class Pointer : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ui_test_connect();
    ui_test_feed({"M0", "T87500", "PC202", "Ss45.5,0,0"});
    tuner_set_reset_request();
    ui_test_commands();
    gtk_window_present(GTK_WINDOW(ui.window));
    ui_test_pump();
  }
};

bool pump_until(const std::function<bool()>& done, int ms = 5000) {
  const gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
  while (!done() && g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return done();
}

// Presses and releases a pointer button at the middle of the widget, through
// the X server; shift holds Shift meanwhile.
void click(GtkWidget* widget, int button, bool shift = false) {
  int x = 0, y = 0, ox = 0, oy = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(
      widget, ui.window, gtk_widget_get_allocated_width(widget) / 2,
      gtk_widget_get_allocated_height(widget) / 2, &x, &y));
  gdk_window_get_origin(gtk_widget_get_window(ui.window), &ox, &oy);
  char* command = g_strdup_printf("xdotool mousemove %d %d %s click %d %s", ox + x, oy + y,
                                  shift ? "keydown shift" : "", button, shift ? "keyup shift" : "");
  int status = -1;
  ASSERT_TRUE(g_spawn_command_line_sync(command, nullptr, nullptr, &status, nullptr)) << command;
  EXPECT_EQ(status, 0) << command;
  g_free(command);
  ui_test_pump();
}

std::string clipboard() {
  GtkClipboard* c =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  char* text = gtk_clipboard_wait_for_text(c);
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

void clear_clipboard() {
  gtk_clipboard_set_text(
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD), "", -1);
}

GtkWidget* toplevel(const char* title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
        g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
      found = GTK_WIDGET(l->data);
  g_list_free(windows);
  return found;
}

TEST_F(Pointer, TextsThatCopyOrSwitchAnswerAClick) {
  struct text_case {
    const char* name;
    GtkWidget* widget;
    int button;
    std::function<bool()> happened;
  };
  const gboolean ps_mode = conf.rds.ps_progressive, rt_mode = conf.rds.rt_progressive;
  const text_case cases[] = {
      {"frequency copies", ui.event_freq, 1, [] { return clipboard().rfind("87.500", 0) == 0; }},
      {"PI copies", ui.event_pi, 1, [] { return clipboard() == "C202"; }},
      {"PS switches its mode", ui.event_ps, 3, [&] { return conf.rds.ps_progressive != ps_mode; }},
      {"RadioText switches its mode", ui.event_rt[0], 3,
       [&] { return conf.rds.rt_progressive != rt_mode; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_clipboard();
    click(c.widget, c.button);
    EXPECT_TRUE(pump_until(c.happened));
  }
}

TEST_F(Pointer, IndicatorsThatSendAnswerAClick) {
  struct sent_case {
    const char* name;
    GtkWidget* widget;
    int button;
    Lines sent;
  };
  const sent_case cases[] = {
      {"band swaps FM and AM", ui.event_band, 1, {"M1"}},
      {"stereo forces mono", ui.event_st, 3, {"B1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click(c.widget, c.button);
    Lines sent;
    pump_until([&] {
      for (auto& line : ui_test_commands()) sent.push_back(line);
      return !sent.empty();
    });
    EXPECT_EQ(sent, c.sent);
    tuner_set_reset_request();
  }
}

// The level text is drawn in a window of its own, above its event box.
TEST_F(Pointer, LevelTextOpensSignalSampling) {
  bool opened = false;
  guint source = g_timeout_add(
      20,
      +[](gpointer flag) -> gboolean {
        GtkWidget* dialog = toplevel("Signal sampling");
        if (!dialog) return G_SOURCE_CONTINUE;
        *static_cast<bool*>(flag) = true;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
      },
      &opened);
  click(ui.event_sig, 1);
  pump_until([&] { return opened; }, 3000);
  if (!opened) g_source_remove(source);
  EXPECT_TRUE(opened);
}

// A plain click on the RDS indicator opens the details; with Shift the press
// is the window's, which starts a move instead.
TEST_F(Pointer, RdsIndicatorOpensDetailsButShiftMovesTheWindow) {
  ui_test_group(0xC202, 0x0408, 0xE20D, 0x2020);
  ASSERT_TRUE(gtk_widget_is_drawable(ui.l_rds));
  click(ui.l_rds, 1, true);
  pump_until([] { return rds_details_window() != nullptr; }, 1000);
  EXPECT_EQ(rds_details_window(), nullptr) << "Shift press opened the details";
  click(ui.l_rds, 1);
  EXPECT_TRUE(pump_until([] { return rds_details_window() != nullptr; }));
  rds_details_close();
  ui_test_pump();
}

GtkWidget* step_button(int index) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(ui.box_tune));
  GtkWidget* button = GTK_WIDGET(g_list_nth_data(children, 4 + index));
  g_list_free(children);
  return button;
}

// One step per action, whichever way it comes: the mouse press steps, its
// release clicks the button but steps no more.
TEST_F(Pointer, StepButtonStepsOncePerActivation) {
  GtkWidget* hundred = step_button(3);
  ASSERT_STREQ("100", gtk_button_get_label(GTK_BUTTON(hundred)));
  EXPECT_STREQ("Step up 100 kHz", atk_object_get_name(gtk_widget_get_accessible(hundred)));
  struct way {
    const char* name;
    std::function<void()> act;
    Lines sent;
  };
  const way ways[] = {
      {"mouse, button 1", [&] { click(hundred, 1); }, {"T87600"}},
      {"mouse, button 3", [&] { click(hundred, 3); }, {"T87400"}},
      {"keyboard", [&] { gtk_widget_activate(hundred); }, {"T87600"}},
      {"screen reader",
       [&] { atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(hundred)), 0); },
       {"T87600"}},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    w.act();
    Lines sent;
    pump_until(
        [&] {
          for (auto& line : ui_test_commands()) sent.push_back(line);
          return false;
        },
        600);  // the button's own activation takes a quarter of a second
    EXPECT_EQ(sent, w.sent);
    tuner_set_reset_request();
  }
}

}  // namespace
