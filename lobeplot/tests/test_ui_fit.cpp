// The pattern window on a laptop's and a desktop's screen: whatever the plot's size, every
// control stays on the screen, the plot is shown scaled down when it must be, and the
// pointer still points at the samples under it. Each screen is an X server of its own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cmath>
#include <string>
#include <vector>

#include "pattern-data.h"
#include "pattern-signal.h"
#include "pattern-ui-plot.h"
#include "pattern-ui.h"
#include "pattern.h"

namespace {

// An X server with one screen of the given size, on a display number it picks itself.
struct xvfb_t {
  GPid pid = 0;
  std::string name;

  bool start(const char* geometry) {
    const char* argv[] = {"Xvfb",   "-displayfd", "1",   "-screen",  "0",
                          geometry, "-nolisten",  "tcp", "-noreset", nullptr};
    int out = -1;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
            nullptr, &pid, nullptr, &out, nullptr, nullptr))
      return false;
    // The server writes its display number once it takes clients.
    std::string number;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') number += c;
    close(out);
    if (number.empty()) return false;
    name = ":" + number;
    return true;
  }
  ~xvfb_t() {
    if (!pid) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
  }
};

void settle() {
  for (int i = 0; i < 20; i++) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(10000);
  }
}

struct box_t {
  int x, y, width, height;
};

// Every shown widget of the window, with its place on the screen.
void shown_widgets(GtkWidget* widget, GtkWidget* top, int ox, int oy,
                   std::vector<std::pair<GtkWidget*, box_t>>* out) {
  if (!gtk_widget_is_drawable(widget)) return;
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  out->push_back({widget,
                  {ox + x, oy + y, gtk_widget_get_allocated_width(widget),
                   gtk_widget_get_allocated_height(widget)}});
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) shown_widgets(GTK_WIDGET(l->data), top, ox, oy, out);
    g_list_free(children);
  }
}

pattern_signal_t* quarter_marks() {
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < 360; i++) pattern_signal_push(s, -20.0 + (i % 90 == 0 ? 20 : 0));
  pattern_signal_set_finished(s);
  return s;
}

TEST(WindowFit, EveryControlStaysOnTheScreen) {
  struct screen_t {
    const char* geometry;
    int width, height;
  };
  const screen_t screens[] = {{"1366x768x24", 1366, 768}, {"1920x1080x24", 1920, 1080}};
  std::vector<xvfb_t> servers(2);
  bool gtk_ready = false;
  for (size_t n = 0; n < 2; n++) {
    const screen_t& screen = screens[n];
    SCOPED_TRACE(screen.geometry);
    if (!servers[n].start(screen.geometry)) GTEST_SKIP() << "Xvfb cannot be started";
    if (!gtk_ready) {
      g_setenv("DISPLAY", servers[n].name.c_str(), TRUE);
      ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
      gtk_ready = true;
    } else {
      GdkDisplay* display = gdk_display_open(servers[n].name.c_str());
      ASSERT_NE(display, nullptr);
      gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
    }
    // The default plot and one larger than either screen, then back.
    for (int size : {600, 1500, 350}) {
      SCOPED_TRACE(size);
      pattern_t* p = pattern_new();
      pattern_data_t* d = pattern_data_new(quarter_marks());
      pattern_add(p, d);
      pattern_set_size(p, size);
      pattern_ui_t* ui = pattern_ui(p);
      pattern_ui_window_t* w = ui->window;
      settle();
      int wx = 0, wy = 0;
      gdk_window_get_origin(gtk_widget_get_window(w->window), &wx, &wy);
      std::vector<std::pair<GtkWidget*, box_t>> widgets;
      shown_widgets(w->window, w->window, wx, wy, &widgets);
      ASSERT_GT(widgets.size(), 40u);
      for (const auto& [widget, b] : widgets) {
        std::string what = G_OBJECT_TYPE_NAME(widget);
        if (GTK_IS_BUTTON(widget) && gtk_widget_get_tooltip_text(widget))
          what += std::string(" ") + gtk_widget_get_tooltip_text(widget);
        EXPECT_GE(b.x, 0) << what;
        EXPECT_GE(b.y, 0) << what;
        EXPECT_LE(b.x + b.width, screen.width) << what;
        EXPECT_LE(b.y + b.height, screen.height) << what;
      }

      // The plot at its own size where it fits, else scaled down as a whole; the project
      // keeps its size, which Render draws.
      int shown = gtk_widget_get_allocated_width(w->plot);
      EXPECT_EQ(gtk_widget_get_allocated_height(w->plot), shown);
      bool fits = size + 400 < screen.height;
      if (fits) {
        EXPECT_EQ(shown, size);
      }
      if (size == 1500) {
        EXPECT_LT(shown, size);
      }
      EXPECT_EQ(pattern_get_size(p), size);
      EXPECT_NEAR(pattern_ui_window_plot_scale(w), static_cast<double>(size) / shown, 1e-9);

      // Straight right of the centre, on the shown plot, is sample 90.
      GdkEventMotion motion{};
      motion.type = GDK_MOTION_NOTIFY;
      motion.x = shown / 2.0 + shown * 0.3;
      motion.y = shown / 2.0;
      pattern_ui_plot_motion(w->plot, &motion, ui);
      EXPECT_EQ(ui->focus_idx, 90);

      // Detached, the plot window shows the plot at its own size; attached again, it fits.
      gtk_button_clicked(GTK_BUTTON(w->b_detach));
      settle();
      EXPECT_EQ(gtk_widget_get_allocated_width(w->plot), size);
      gtk_button_clicked(GTK_BUTTON(w->b_detach));
      settle();
      EXPECT_EQ(gtk_widget_get_allocated_width(w->plot), shown);

      pattern_ui_quit(ui);
      settle();
      pattern_free(p);
    }
  }
}

}  // namespace
