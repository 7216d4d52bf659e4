// The theme's pre-rendered check box marks stand in for its SVG drawings:
// drawn side by side, the two give the same pixels, and the mark is there at
// all.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "theme-marks.h"

namespace {

bool have_display;

enum class mark { checked, mixed };

struct mark_case {
  const char* name;
  mark kind;
};

GtkWidget* button(mark kind, bool on) {
  GtkWidget* b = gtk_check_button_new_with_label("Check");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on && kind == mark::checked);
  gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(b), on && kind == mark::mixed);
  return b;
}

// The pixels of a window holding the button, once drawn.
std::string draw(GtkWidget* widget) {
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show_all(window);
  for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); i++) {
  }
  gtk_widget_queue_draw(window);
  while (gtk_events_pending()) gtk_main_iteration();
  GdkPixbuf* pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
  std::string bytes;
  if (pixbuf) {
    bytes.assign(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixbuf)),
                 gdk_pixbuf_get_byte_length(pixbuf));
    g_object_unref(pixbuf);
  }
  gtk_widget_destroy(window);
  return bytes;
}

class ThemeMarks : public ::testing::TestWithParam<mark_case> {
 protected:
  static void SetUpTestSuite() {
    // The marks in question are those of GTK's own theme.
    setenv("GTK_THEME", "Adwaita", 1);
    have_display = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  }
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
  }
};

TEST_P(ThemeMarks, PngMarkDrawsLikeTheSvg) {
  mark kind = GetParam().kind;
  std::string off = draw(button(kind, false));
  std::string svg = draw(button(kind, true));
  ASSERT_FALSE(svg.empty());
  EXPECT_NE(svg, off) << "no mark drawn by the theme itself";

  theme_marks_init(gdk_screen_get_default());
  std::string png = draw(button(kind, true));
  EXPECT_TRUE(png == svg) << "the mark differs from the theme's";
}

const mark_case cases[] = {
    {"CheckedBox", mark::checked},
    {"MixedBox", mark::mixed},
};

INSTANTIATE_TEST_SUITE_P(Adwaita, ThemeMarks, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
