// The texts and meters the window draws itself must look exactly like the
// toolkit's label and progress bar they stand in for, and must not ask the
// window for a new layout when only their text or level changes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui-meter.h"

namespace {

// Applies to the toolkit's widgets and to the window's own alike, so a difference in the pictures
// comes from the drawing and not from the style. The height in em ties the bar to the font size.
constexpr char CSS[] =
    ".status { font-family: DejaVu Sans Mono, monospace; font-size: 14pt; }\n"
    "progress, trough { min-height: 1.3em; }\n"
    "progressbar.red progress { background-image: linear-gradient(#febbbb, #f97e7e); "
    "border-color: #de4040; }\n";

// Loads the style sheet once for the suite and compares widgets in offscreen windows. Without a
// display ready stays false and SetUp() skips the tests one by one.
class UiMeter : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gtk_init_check(nullptr, nullptr)) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, CSS, -1, nullptr);
    // 800 is GTK's priority for user style sheets, above the theme and the application, so the
    // desktop's theme can't override these rules.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider), 800);
    g_object_unref(provider);
    ready = true;
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
  }
  static bool ready;
};
bool UiMeter::ready = false;

// Runs the main loop for a few frames: layouts and redraws wait for the
// frame clock.
void settle() {
  // Runs for the full 60 ms even when nothing is pending. The iterations don't block, and the
  // short sleep between them keeps the loop from using up the processor.
  gint64 end = g_get_monotonic_time() + 60 * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
}

// A widget shown in a window of its own, at this width.
GtkWidget* shown(GtkWidget* widget, int width) {
  // The widget belongs to the returned window from here on, so destroying the window is all the
  // clean-up a caller needs. A width of -1 gives the widget the size it asks for.
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_widget_set_size_request(widget, width, -1);
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show_all(window);
  settle();
  return window;
}

// Pixels are stored row by row without padding, so index i is column i % width in row i / width;
// differing() relies on this.
struct picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The pixels of a picture of this size that paint() makes.
template <typename Paint>
picture pixels(int width, int height, Paint paint) {
  picture p;
  p.width = width;
  p.height = height;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  paint(cr);
  cairo_destroy(cr);
  // Drawing must be flushed before the memory is read directly. Rows in the surface can be longer
  // than width * 4 bytes, so the start of a row is worked out from the stride.
  cairo_surface_flush(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      p.pixels.push_back(reinterpret_cast<uint32_t*>(data + y * stride)[x]);
  cairo_surface_destroy(s);
  return p;
}

// The widget drawn afresh.
picture draw(GtkWidget* widget) {
  return pixels(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                [widget](cairo_t* cr) { gtk_widget_draw(widget, cr); });
}

std::string size(const picture& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height);
}

// Pixels that differ, or -1 when the sizes do.
int differing(const picture& a, const picture& b) {
  // Has to come first: the loop below uses one index for both pictures and would run past the
  // smaller one. The -1 makes a caller's comparison with 0 fail too.
  if (a.width != b.width || a.height != b.height) {
    ADD_FAILURE() << "sizes " << size(a) << " and " << size(b);
    return -1;
  }
  int n = 0;
  std::string where;
  for (size_t i = 0; i < a.pixels.size(); i++) {
    if (a.pixels[i] == b.pixels[i]) continue;
    // Counts on to the end but lists just the first eight places, so that a picture that is wrong
    // throughout still gives a readable message.
    if (++n <= 8) {
      char at[64];
      snprintf(at, sizeof at, " (%zu,%zu) %08x %08x", i % a.width, i / a.width, a.pixels[i],
               b.pixels[i]);
      where += at;
    }
  }
  if (n) ADD_FAILURE() << n << " pixels differ:" << where;
  return n;
}

// A meter at this level and text, shown in a window of its own.
GtkWidget* meter_window(double fraction, const char* markup, GtkWidget** meter) {
  *meter = ui_meter_new("red");
  ui_meter_set_fraction(*meter, fraction);
  ui_text_set_markup(*meter, markup);
  // The same 233 pixels as the widgets it is compared with, because pictures of different widths
  // can't be compared. The meter handed back lives as long as the returned window.
  return shown(*meter, 233);
}

// The reference is built from a real progress bar with a label laid over it. The levels include
// both ends and a fill of 2%, under five pixels wide, where rounded borders are hardest to match,
// and one case has no text at all.
TEST_F(UiMeter, DrawsAsAProgressBarWithALabelOverIt) {
  struct {
    double fraction;
    const char* markup;
  } cases[] = {
      {0.0, "CCI: <b>0%</b>"},  {0.02, "CCI: <b>2%</b>"},  {0.37, ""},
      {0.5, "ACI: <b>50%</b>"}, {1.0, "CCI: <b>100%</b>"},
  };
  for (auto& c : cases) {
    GtkWidget* overlay = gtk_overlay_new();
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "red");
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), c.fraction);
    gtk_container_add(GTK_CONTAINER(overlay), bar);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), c.markup);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), label);
    GtkWidget* toolkit = shown(overlay, 233);

    GtkWidget* meter;
    GtkWidget* own = meter_window(c.fraction, c.markup, &meter);

    EXPECT_EQ(0, differing(draw(overlay), draw(meter))) << c.fraction << " " << c.markup;
    gtk_widget_destroy(toolkit);
    gtk_widget_destroy(own);
  }
}

// What an offscreen window shows: the drawings of every change so far.
picture shows(GtkWidget* window) {
  // The surface belongs to the window and must not be destroyed here. Unlike draw(), which paints
  // everything anew, it keeps old pixels wherever a redraw missed them, and that is what the next
  // test looks for.
  cairo_surface_t* shown = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window));
  return pixels(gtk_widget_get_allocated_width(window), gtk_widget_get_allocated_height(window),
                [shown](cairo_t* cr) {
                  cairo_set_source_surface(cr, shown, 0, 0);
                  cairo_paint(cr);
                });
}

// A change redraws only the columns it touches: after any run of changes the
// window shows what a meter drawn afresh in the last state shows.
TEST_F(UiMeter, ChangesRedrawAllTheyTouch) {
  // The order matters, as each step is drawn over the picture left by the one before: a small move
  // of the level, a change of level alone, a much longer text, then shorter ones and an empty one,
  // whose old letters must disappear.
  struct {
    double fraction;
    const char* text;
  } steps[] = {{0.5, "CCI: 50%"},     {0.52, "CCI: 52%"}, {0.1, "CCI: 52%"},
               {0.1, "CCI: 100000%"}, {0.0, "CCI: 0%"},   {0.3, "C"},
               {1.0, "CCI: 100%"},    {0.97, ""},         {0.01, "ACI: 1%"}};
  GtkWidget* meter = ui_meter_new("red");
  GtkWidget* window = shown(meter, 233);
  for (auto& step : steps) {
    ui_meter_set_fraction(meter, step.fraction);
    ui_text_set_text(meter, step.text);
    // Level and text are both set before the main loop runs, so the redraw has to cover the areas
    // of both changes.
    settle();
    GtkWidget* fresh;
    GtkWidget* fresh_window = meter_window(step.fraction, step.text, &fresh);
    EXPECT_EQ(0, differing(shows(window), shows(fresh_window)))
        << step.fraction << " " << step.text;
    gtk_widget_destroy(fresh_window);
  }
  gtk_widget_destroy(window);
}

// With width 0 both widgets get the size they ask for, and since differing() rejects unequal
// sizes, this compares the size requests as well. The widths 300 and 200 leave spare room, where
// the alignment shows. The long text checks that twelve characters are a minimum and not a limit.
TEST_F(UiMeter, TextDrawsAsALabel) {
  struct {
    const char* markup;
    float xalign;
    int width_chars;
    int width;  // of the allocation; 0: as asked for
  } cases[] = {
      {"<span color=\"#777777\"> 41↑</span> 41 dBf", 1.0f, 12, 0},
      {"<span color=\"#777777\"> 41↑</span> 41 dBf", 1.0f, 12, 300},
      {"-100↑-100dBm", 1.0f, 12, 0},
      {"Rock M", 0.0f, 8, 200},
      {"far wider than its twelve characters", 1.0f, 12, 0},
      {" ", 0.5f, 0, 0},
  };
  for (auto& c : cases) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "status");
    gtk_label_set_xalign(GTK_LABEL(label), c.xalign);
    gtk_label_set_width_chars(GTK_LABEL(label), c.width_chars);
    gtk_label_set_markup(GTK_LABEL(label), c.markup);
    GtkWidget* toolkit = shown(label, c.width ? c.width : -1);

    GtkWidget* text = ui_text_new(c.xalign, c.width_chars);
    gtk_style_context_add_class(gtk_widget_get_style_context(text), "status");
    ui_text_set_markup(text, c.markup);
    GtkWidget* own = shown(text, c.width ? c.width : -1);

    EXPECT_EQ(0, differing(draw(label), draw(text))) << c.markup << " at " << c.width;
    gtk_widget_destroy(toolkit);
    gtk_widget_destroy(own);
  }
}

TEST_F(UiMeter, ChangesWithinTheSizeAskNoLayout) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* meter = ui_meter_new("red");
  GtkWidget* text = ui_text_new(1.0f, 12);
  gtk_container_add(GTK_CONTAINER(box), meter);
  gtk_container_add(GTK_CONTAINER(box), text);
  GtkWidget* window = shown(box, 240);
  int allocations = 0;
  // Connected after the window has settled, so the first layout is not counted. The plus sign
  // turns the lambda into a plain function pointer, which the C macro can cast.
  g_signal_connect_swapped(box, "size-allocate", G_CALLBACK(+[](int* n) { ++*n; }), &allocations);

  for (int i = 0; i < 10; i++) {
    ui_meter_set_fraction(meter, i / 10.0);
    std::string level = std::to_string(40 + i) + "↑ " + std::to_string(30 + i) + " dBf";
    ui_text_set_text(meter, ("CCI: " + std::to_string(i) + "%").c_str());
    ui_text_set_text(text, level.c_str());
    // Inside the loop, so that each change gets frames of its own in which a layout could happen.
    // The texts stay within the room reserved: "49↑ 39 dBf" has ten characters of twelve.
    settle();
  }
  EXPECT_EQ(0, allocations) << "a change of level or text laid the window out again";
  EXPECT_EQ("49↑ 39 dBf", ui_text_get_text(text));

  // A text wider than the widget does ask for room.
  ui_text_set_text(text, "a text of far more than twelve characters");
  settle();
  EXPECT_GT(allocations, 0);
  gtk_widget_destroy(window);
}

// Levels are held between 0 and 1: -1 becomes 0 and 7 becomes 1. NaN needs care, since comparing
// it with either limit is false and a plain range check would let it through; it has to read back
// as 0.
TEST_F(UiMeter, KeepsWhatWasSet) {
  GtkWidget* meter = g_object_ref_sink(ui_meter_new("red"));
  struct {
    double set, kept;
  } fractions[] = {{0.25, 0.25}, {-1, 0}, {7, 1}, {NAN, 0}};
  for (auto& f : fractions) {
    ui_meter_set_fraction(meter, f.set);
    EXPECT_EQ(f.kept, ui_meter_get_fraction(meter)) << f.set;
  }
  // The label keeps the tags and the text drops them. After ui_text_set_text() the same characters
  // count literally, for the accessible name too.
  ui_text_set_markup(meter, "CCI: <b>12%</b>");
  EXPECT_STREQ("CCI: <b>12%</b>", ui_text_get_label(meter));
  EXPECT_EQ("CCI: 12%", ui_text_get_text(meter));
  EXPECT_TRUE(ui_text_get_use_markup(meter));
  ui_text_set_text(meter, "<b>");
  EXPECT_EQ("<b>", ui_text_get_text(meter)) << "plain text is not markup";
  EXPECT_FALSE(ui_text_get_use_markup(meter));
  EXPECT_STREQ("<b>", atk_object_get_name(gtk_widget_get_accessible(meter)));
  EXPECT_FALSE(ui_is_text(gtk_label_new("")));
  g_object_unref(meter);
}

}  // namespace
