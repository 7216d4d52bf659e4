#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-signal.h"
#include "ui.h"

namespace {

class UiSignal : public UiTest {
 protected:
  void TearDown() override {
    conf.signal.unit = 0;
    conf.signal.offset = 0;
    tuner.mode = 0;
    UiTest::TearDown();
  }
};

// ---- The graph drawn into an image surface ----

constexpr GdkRGBA MONO = {1, 0, 0, 1};
constexpr GdkRGBA STEREO = {0, 1, 0, 1};
constexpr GdkRGBA RDS = {1, 0, 1, 1};
constexpr GdkRGBA MONO_DARK = {0, 1, 1, 1};
constexpr GdkRGBA STEREO_DARK = {1, 1, 0, 1};
constexpr GdkRGBA RDS_DARK = {0.5, 0, 0, 1};
constexpr GdkRGBA TEXT = {0, 0, 1, 1};

// One drawn sample column: its colour and how many pixels it rises.
struct column {
  char colour;  // m s r (light), M S R (dark)
  int height;
  bool operator==(const column&) const = default;
};

std::ostream& operator<<(std::ostream& out, const column& c) { return out << c.colour << c.height; }

struct picture {
  cairo_surface_t* surface;
  int width, height;
  uint32_t at(int x, int y) const {
    cairo_surface_flush(surface);
    const auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  }
  std::string bytes() const {
    cairo_surface_flush(surface);
    return {reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)),
            static_cast<size_t>(cairo_image_surface_get_stride(surface)) * height};
  }
  ~picture() { cairo_surface_destroy(surface); }
};

uint32_t rgb(const GdkRGBA& c) {
  return static_cast<uint32_t>(c.red * 255 + 0.5) << 16 |
         static_cast<uint32_t>(c.green * 255 + 0.5) << 8 |
         static_cast<uint32_t>(c.blue * 255 + 0.5);
}

constexpr uint32_t WHITE = 0xFFFFFF;

// The graph on white, as wide as width.
picture draw(int width) {
  const int height = conf.signal.height + 12;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  signal_draw(cr, width, TEXT);
  cairo_destroy(cr);
  return {surface, width, height};
}

// The sample columns from left to right.
std::vector<column> columns(const picture& p) {
  // clang-format off
  const std::pair<uint32_t, char> colours[] = {
      {rgb(MONO), 'm'},      {rgb(STEREO), 's'},      {rgb(RDS), 'r'},
      {rgb(MONO_DARK), 'M'}, {rgb(STEREO_DARK), 'S'}, {rgb(RDS_DARK), 'R'}};
  // clang-format on
  std::vector<column> found;
  for (int x = 0; x < p.width; x++) {
    column c{0, 0};
    for (int y = 0; y < p.height; y++)
      for (auto [value, name] : colours)
        if (p.at(x, y) == value) {
          c.colour = name;
          c.height++;
        }
    if (c.height) found.push_back(c);
  }
  return found;
}

class UiGraph : public UiSignal {
 protected:
  void SetUp() override {
    UiSignal::SetUp();
    saved = conf.signal;
    dark = conf.interface.dark_theme;
    conf.signal.color_mono = MONO;
    conf.signal.color_stereo = STEREO;
    conf.signal.color_rds = RDS;
    conf.signal.color_mono_dark = MONO_DARK;
    conf.signal.color_stereo_dark = STEREO_DARK;
    conf.signal.color_rds_dark = RDS_DARK;
    conf.signal.grid = FALSE;
    conf.signal.avg = FALSE;
    conf.signal.height = H;
  }
  void TearDown() override {
    conf.signal = saved;
    conf.interface.dark_theme = dark;
    UiSignal::TearDown();
  }
  // Wide enough for every sample of the ring.
  int full() const { return s.len + 30; }

  decltype(conf.signal) saved;
  gboolean dark;
  static constexpr int H = 110;
};

TEST_F(UiSignal, DisplayModeAndHeight) {
  const int display = conf.signal.display, height = conf.signal.height;
  struct {
    int display;
    bool graph, bar;
  } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}, {7, false, false}};
  for (auto c : cases) {
    conf.signal.display = c.display;
    signal_display();
    EXPECT_EQ(c.graph, gtk_widget_get_visible(ui.graph)) << c.display;
    EXPECT_EQ(c.bar, gtk_widget_get_visible(ui.p_signal)) << c.display;
  }
  conf.signal.height = 60;
  signal_resize();
  int w = 0, h = 0;
  gtk_widget_get_size_request(ui.graph, &w, &h);
  EXPECT_EQ(-1, w) << "its natural width";
  EXPECT_EQ(72, h);
  conf.signal.display = display;
  conf.signal.height = height;
  signal_display();
  signal_resize();
}

TEST_F(UiSignal, RingIsAsWideAsTheGraph) {
  EXPECT_EQ(gtk_widget_get_allocated_width(ui.graph) - 23, s.len);
}

TEST_F(UiGraph, EmptyRingDrawsNothing) {
  ui_test_feed("T87500");
  for (int width : {full(), 24, 0}) {
    picture p = draw(width);
    for (int x = 0; x < p.width; x++)
      for (int y = 0; y < p.height; y++)
        ASSERT_EQ(WHITE, p.at(x, y)) << width << ": " << x << "," << y;
  }
  // Cleared after samples: nothing again, not even the axes.
  ui_test_feed({"Ss40", "Ss41"});
  signal_clear();
  picture p = draw(full());
  EXPECT_EQ(WHITE, p.at(22, 10));
  EXPECT_TRUE(columns(p).empty());
}

TEST_F(UiGraph, FlatLevelFillsHalfTheHeight) {
  ui_test_feed("T87500");
  for (int i = 0; i < 5; i++) ui_test_feed("Sm40");
  auto drawn = columns(draw(full()));
  ASSERT_EQ(5u, drawn.size());
  for (const column& c : drawn) EXPECT_EQ((column{'m', H / 2}), c) << "range 39 to 41";
}

TEST_F(UiGraph, ColumnsRiseWithTheConvertedLevel) {
  // Reports of 50, 40, 50 on a graph 110 px high. AM takes them as they
  // are, whatever the unit and offset.
  struct {
    const char* mode;
    int unit;
    double offset;
    std::vector<int> heights;
  } cases[] = {
      {"M0", 0, 0, {110, 110}},        // 40 to 50, the 40 has no height
      {"M0", 2, 0.05, {108, 8, 108}},  // 28.8 and 38.8 on 28 to 39
      {"M0", 0, 0.3, {103, 3, 103}},   // 40.3 and 50.3 on 40 to 51
      {"M1", 2, 0.05, {110, 110}},    {"M1", 1, 7, {110, 110}},
  };
  for (const auto& c : cases) {
    ui_test_feed({c.mode, "T87500", "Sm50", "Sm40", "Sm50"});
    conf.signal.unit = c.unit;
    conf.signal.offset = c.offset;
    std::vector<int> heights;
    for (const column& col : columns(draw(full()))) heights.push_back(col.height);
    EXPECT_EQ(c.heights, heights) << c.mode << " unit " << c.unit << " offset " << c.offset;
    ui_test_feed("M0");
    tuner_clear_all();
  }
}

// Columns at which the axis and the labels are drawn, by unit.
TEST_F(UiGraph, MarginAndLabelWidthFollowTheUnit) {
  struct {
    int unit;
    int axis;        // pixel column of the vertical axis
    int text_right;  // no label pixel right of this
    int text_reach;  // some label pixel at or right of this
  } cases[] = {
      {0, 22, 21, 14},  // "%3d": three characters
      {2, 22, 21, 14},
      {1, 29, 28, 22},  // "%4d" of -79: four characters
  };
  ui_test_feed({"T87500", "Sm40", "Sm40"});
  for (auto c : cases) {
    conf.signal.unit = c.unit;
    picture p = draw(full());
    const uint32_t border = 0x646464;
    EXPECT_EQ(border, p.at(c.axis, H / 2)) << "unit " << c.unit;
    EXPECT_NE(border, p.at(c.axis == 22 ? 29 : 22, H / 2)) << "unit " << c.unit;
    int right = -1;
    for (int x = 0; x < p.width; x++)
      for (int y = 0; y < p.height; y++) {
        uint32_t v = p.at(x, y);
        // Label pixels: blue over white, partly covered by antialiasing.
        if ((v & 0xFF) == 0xFF && v != WHITE && (v >> 16) == ((v >> 8) & 0xFF))
          right = std::max(right, x);
      }
    EXPECT_LE(right, c.text_right) << "unit " << c.unit;
    EXPECT_GE(right, c.text_reach) << "unit " << c.unit;
  }
}

TEST_F(UiGraph, GridDashesEveryOtherPixelAndLeavesTheMinimum) {
  conf.signal.grid = TRUE;
  ui_test_feed({"T87500", "Sm40", "Sm40"});
  picture p = draw(full());
  auto grid = [&p](int x, int y) {
    uint32_t v = p.at(x, y);
    return (v & 0xFF) == 0xFF && (v >> 16) < 0xF0;  // text colour, faint
  };
  // Labels 41, 40 and 39 at y 6.5, 61.5 and 116.5: grid lines on rows 6
  // and 61, none at the minimum.
  // The two samples stand at the right end.
  for (int row : {6, 61})
    for (int x = 25; x < s.len + 18; x++)
      ASSERT_EQ(x % 2 == 1, grid(x, row)) << "row " << row << ", x " << x;
  for (int x = 25; x < 200; x++) ASSERT_FALSE(grid(x, 116)) << x;
  for (int x = 25; x < 200; x++) ASSERT_FALSE(grid(x, 33)) << "between the lines, " << x;
}

TEST_F(UiGraph, AveragingSkipsNeighboursOfAnotherFrequency) {
  struct {
    bool avg;
    int middle_freq;
    std::vector<int> heights;  // oldest first, on a scale from 40 to 60
  } cases[] = {
      {false, 87500, {H}},          // the 40s have no height
      {true, 87600, {H}},           // neighbours elsewhere: as reported
      {true, 87500, {55, 37, 55}},  // 50, 46.7, 50
  };
  for (const auto& c : cases) {
    conf.signal.avg = c.avg;
    char middle[16];
    g_snprintf(middle, sizeof(middle), "T%d", c.middle_freq);
    ui_test_feed({"T87500", "Sm40", middle, "Sm60", "T87500", "Sm40"});
    std::vector<int> heights;
    for (const column& col : columns(draw(full()))) heights.push_back(col.height);
    EXPECT_EQ(c.heights, heights) << (c.avg ? "averaged" : "plain") << " " << c.middle_freq;
    tuner_clear_all();
  }
}

TEST_F(UiGraph, OldestDrawnColumnIsNotAveragedWithAHiddenSample) {
  conf.signal.avg = TRUE;
  ui_test_feed({"T87500", "Sm100", "Sm40", "Sm40", "Sm40"});
  // Room for three columns: the 100 is off screen and takes no part.
  auto drawn = columns(draw(23 + 3));
  EXPECT_EQ((std::vector<column>{{'m', H / 2}, {'m', H / 2}, {'m', H / 2}}), drawn);
}

TEST_F(UiGraph, EachColumnHasTheColourOfItsReport) {
  for (bool dark_theme : {false, true}) {
    conf.interface.dark_theme = dark_theme;
    ui_test_feed({"T87500", "Sm40", "Ss40", "Sm40", "Ss40", "P1234", "Ss40", "Sm40"});
    std::vector<column> expected = {{'m', H / 2}, {'s', H / 2}, {'m', H / 2},
                                    {'s', H / 2}, {'r', H / 2}, {'r', H / 2}};
    if (dark_theme)
      for (column& c : expected) c.colour = static_cast<char>(g_ascii_toupper(c.colour));
    EXPECT_EQ(expected, columns(draw(full()))) << (dark_theme ? "dark" : "light");
    tuner_clear_all();
  }
}

TEST_F(UiGraph, HugeLevelsDrawInBoundedTime) {
  // Once a label walk of a step per unit of the range: this never ended.
  ui_test_feed({"T87500", "Ss2000000000", "Ss-2000000000", "Ss3.4e38", "Ss-3.4e38"});
  conf.signal.grid = TRUE;
  for (int unit : {0, 1, 2}) {
    conf.signal.unit = unit;
    auto drawn = columns(draw(full()));
    ASSERT_EQ(3u, drawn.size()) << "unit " << unit << ": the smallest level has no height";
    EXPECT_EQ((column{'s', H / 2}), drawn[0]);
    EXPECT_EQ((column{'s', H / 2}), drawn[1]);
    EXPECT_EQ((column{'s', H}), drawn[2]) << "the largest level reaches the top";
  }
}

// The columns kept from the last draw and scrolled by the reports since look
// exactly like the graph drawn anew, through every kind of change. Each
// step's graph is drawn once through the kept columns, then the same steps
// are replayed with every draw made from scratch.
TEST_F(UiGraph, KeptColumnsDrawLikeANewGraph) {
  conf.signal.grid = TRUE;
  int level = 0;
  auto reports = [&level](int n, const char* kind = "Sm") {
    for (int i = 0; i < n; i++, level++) {
      char line[32];
      g_snprintf(line, sizeof(line), "%s%.1f", kind, 40 + 8 * std::sin(level * 0.7));
      ui_test_feed(line);
    }
  };
  constexpr int W = 23 + 40;  // 40 columns
  struct step {
    const char* what;
    std::function<void()> change;
    int width;
  };
  const std::vector<step> steps = {
      {"first reports",
       [&] {
         ui_test_feed("T87500");
         reports(12);
       },
       W},
      {"more than fit", [&] { reports(40); }, W},
      {"one report", [&] { reports(1); }, W},
      {"nothing new", [] {}, W},
      {"three reports", [&] { reports(3); }, W},
      {"a peak rescales", [&] { ui_test_feed("Sm70"); }, W},
      {"stereo and RDS",
       [&] {
         reports(2, "Ss");
         ui_test_feed("P1234");
         reports(2, "Ss");
       },
       W},
      {"averaged",
       [&] {
         conf.signal.avg = TRUE;
         reports(1);
       },
       W},
      {"averaged, one report", [&] { reports(1); }, W},
      {"averaged, five reports", [&] { reports(5); }, W},
      {"a retune",
       [&] {
         ui_test_feed("T87600");
         reports(2);
       },
       W},
      {"averaged, one report again", [&] { reports(1); }, W},
      {"narrower", [&] { reports(1); }, W - 9},
      {"more than fit again", [&] { reports(45); }, W - 9},
      {"plain again",
       [&] {
         conf.signal.avg = FALSE;
         reports(1);
       },
       W},
      {"dBm",
       [&] {
         conf.signal.unit = 1;
         reports(1);
       },
       W},
      {"dark",
       [&] {
         conf.interface.dark_theme = !conf.interface.dark_theme;
         reports(1);
       },
       W},
      {"emptied",
       [&] {
         ui_test_press(ui.graph, 3);
         reports(2);
       },
       W},
      {"one report after", [&] { reports(1); }, W},
  };
  auto run = [&](bool anew) {
    tuner_clear_all();
    conf.signal.avg = FALSE;
    conf.signal.unit = 0;
    conf.interface.dark_theme = dark;
    level = 0;
    std::vector<std::string> shots;
    for (const step& st : steps) {
      st.change();
      if (anew) signal_forget_picture();
      shots.push_back(draw(st.width).bytes());
    }
    return shots;
  };
  const std::vector<std::string> kept = run(false), fresh = run(true);
  ASSERT_EQ(fresh.size(), kept.size());
  for (size_t i = 0; i < steps.size(); i++)
    EXPECT_TRUE(kept[i] == fresh[i]) << "after " << steps[i].what;
}

// The same on the display's own surfaces, where the window keeps its kept
// columns: drawn into a surface made like the window's, back to back, so that
// nothing else in the window can change in between.
TEST_F(UiGraph, KeptColumnsOnTheDisplayDrawLikeANewGraph) {
  const int display = conf.signal.display;
  conf.signal.display = 1;
  signal_display();
  conf.signal.grid = TRUE;
  ui_test_pump();
  GdkWindow* window = gtk_widget_get_window(ui.graph);
  ASSERT_NE(nullptr, window);
  const int width = gtk_widget_get_allocated_width(ui.graph);
  const int height = gtk_widget_get_allocated_height(ui.graph);
  auto shot = [&](bool anew) {
    if (anew) signal_forget_picture();
    cairo_surface_t* target =
        gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR, width, height);
    EXPECT_EQ(CAIRO_SURFACE_TYPE_XLIB, cairo_surface_get_type(target));
    cairo_t* cr = cairo_create(target);
    gtk_widget_draw(ui.graph, cr);
    cairo_destroy(cr);
    picture image{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), width, height};
    cr = cairo_create(image.surface);
    cairo_set_source_surface(cr, target, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    return image.bytes();
  };
  ui_test_feed("T87500");
  const char* levels[] = {"Sm40", "Sm47.5", "Ss43", "Ss43", "Sm61", "Sm52", "Ss44", "Sm45"};
  for (int round = 0; round < 2; round++) {
    conf.signal.avg = round == 1;
    for (const char* level : levels) {
      ui_test_feed(level);
      const std::string kept = shot(false);
      EXPECT_TRUE(kept == shot(true)) << "after " << level << (round ? ", averaged" : "");
    }
  }
  conf.signal.display = display;
  signal_display();
}

TEST_F(UiGraph, RightClickEmptiesTheGraph) {
  ui_test_feed({"T87500", "Sm40", "Sm40"});
  ui_test_press(ui.graph, 3);
  EXPECT_TRUE(columns(draw(full())).empty());
  ui_test_feed("Sm45");
  auto drawn = columns(draw(full()));
  ASSERT_EQ(1u, drawn.size()) << "the next report starts a new history";
}

TEST_F(UiSignal, LevelInTheDisplayedUnit) {
  struct {
    int mode, unit;
    double offset;
    float raw, level;
    const char* unit_text;
  } cases[] = {
      {0, 0, 0, 40, 40, "dBf"},      {0, 1, 0, 40, -80, "dBm"},  {0, 2, 0, 40, 28.75f, "dBµV"},
      {0, 0, 2.5, 40, 42.5f, "dBf"}, {0, 1, -1, 40, -81, "dBm"}, {0, 2, 1.25, 10, 0, "dBµV"},
      {0, 7, 1, 40, 41, "dBf"},  // an unknown unit counts as dBf
      {1, 1, 5, 40, 40, ""},     // AM: raw, no unit, no offset
      {1, 2, 0, 25.5f, 25.5f, ""},
  };
  for (auto c : cases) {
    tuner.mode = c.mode;
    conf.signal.unit = c.unit;
    conf.signal.offset = c.offset;
    EXPECT_FLOAT_EQ(c.level, signal_level(c.raw)) << c.mode << "/" << c.unit << "/" << c.offset;
    EXPECT_STREQ(c.unit_text, signal_unit());
  }
}

TEST_F(UiSignal, TooltipShowsTheAverage) {
  EXPECT_EQ(nullptr, signal_tooltip_text()) << "no samples, no tooltip";
  ui_test_feed({"T87500", "Ss40", "Ss41", "Ss45"});
  char* text = signal_tooltip_text();
  EXPECT_STREQ("average signal: <b>42.0 dBf</b> (3 samples)", text);
  g_free(text);
  conf.signal.unit = 1;
  text = signal_tooltip_text();
  EXPECT_STREQ("average signal: <b>-78.0 dBm</b> (3 samples)", text);
  g_free(text);
  ui_test_feed("M1");  // a mode change clears the statistics
  ui_test_feed({"Ss30", "Ss31"});
  text = signal_tooltip_text();
  EXPECT_STREQ("average signal: <b>30.5</b> (2 samples)", text) << "AM: no unit, no space";
  g_free(text);
  ui_test_feed("M0");
}

TEST_F(UiSignal, RingKeepsTheReportsInOrder) {
  ui_test_feed("T87500");
  ASSERT_GT(s.len, 0);
  EXPECT_TRUE(std::isnan(s.buffer[s.pos].value)) << "a new frequency starts an empty graph";
  ui_test_feed({"Ss40", "Ss41"});
  ui_test_feed("P1234");
  ui_test_feed("Ss42");
  const signal_sample& newest = s.buffer[s.pos];
  EXPECT_FLOAT_EQ(42, newest.value);
  EXPECT_EQ(2, newest.rds) << "the RDS countdown of that report";
  EXPECT_EQ(87500, newest.freq);
  const signal_sample& older = s.buffer[(s.pos + s.len - 1) % s.len];
  EXPECT_FLOAT_EQ(41, older.value);

  // A right click on the graph empties it.
  ui_test_press(ui.graph, 3);
  EXPECT_EQ(0, s.pos);
  for (int i = 0; i < s.len; i++) ASSERT_TRUE(std::isnan(s.buffer[i].value)) << i;
}

}  // namespace

namespace {

// A report's redraw waits for the window's next frame, but always comes: here
// with nothing else changing in the window, so the wait's own timer asks for it.
TEST_F(UiSignal, ReportRedrawsTheGraph) {
  const int display = conf.signal.display;
  conf.signal.display = 1;
  signal_display();
  ui_test_feed("T87500");
  ui_test_feed("Ss40");
  ui_test_pump();
  int draws = 0;
  gulong id = g_signal_connect_swapped(ui.graph, "draw", G_CALLBACK(+[](int* n) {
                                         ++*n;
                                         return FALSE;
                                       }),
                                       &draws);
  ui_test_feed("Ss40");  // the same level: the label stays, nothing else asks for a frame
  const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  while (draws == 0 && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(1, draws);
  g_signal_handler_disconnect(ui.graph, id);
  conf.signal.display = display;
  signal_display();
}

}  // namespace
