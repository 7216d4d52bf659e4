// The polar plot drawn on an image surface: where rings, curves, legend and texts land.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pattern-data.h"
#include "pattern-plot.h"
#include "pattern-signal.h"
#include "pattern.h"
#include "support/files.h"

namespace {

// Renders polar plots into memory or into files and checks them mostly by counting pixels of a
// given colour inside annuli and boxes. A test fills the fixture's project through add_pattern and
// builds an image, which draws at once and keeps the result, so a later change to the project
// needs a new image. Expected places come from pattern_plot_geometry and pattern_plot_radius,
// which have tests of their own with fixed numbers. The annulus counts and the fixture's geometry
// assume a plot E pixels wide; the tests that set another size compare whole pictures or read the
// size back.
constexpr int E = 600;

// Channels run from 0 to 1; the alpha of the pixel is dropped.
struct rgb {
  double r, g, b;
};

// A rendered plot with pixel look-ups in plot coordinates.
class image {
 public:
  // The surface takes its size from the project at this moment. The focus is passed straight to
  // pattern_plot, and the default draws without one.
  explicit image(pattern_t* p, pattern_plot_focus_t focus = pattern_plot_no_focus) {
    int size = pattern_get_size(p);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface_);
    pattern_plot(cr, p, focus);
    cairo_destroy(cr);
    // Cairo asks for a flush before the pixel memory is read directly, which the look-ups below
    // do.
    cairo_surface_flush(surface_);
  }
  ~image() { cairo_surface_destroy(surface_); }
  // A copy would hold the same surface pointer, and both destructors would then release it.
  image(const image&) = delete;
  image& operator=(const image&) = delete;

  rgb at(int x, int y) const {
    const unsigned char* d = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    // An ARGB32 pixel is one 32-bit word in the machine's byte order with alpha on top, so shifts
    // work where byte offsets would depend on the platform. For example 0xFF00FF00 gives {0, 1,
    // 0}. Coordinates are not checked, so callers must stay inside the surface.
    uint32_t px = *reinterpret_cast<const uint32_t*>(d + y * stride + x * 4);
    return {((px >> 16) & 255) / 255.0, ((px >> 8) & 255) / 255.0, (px & 255) / 255.0};
  }

  // Pixels in an annulus between two radii and two plot angles (0 up, clockwise) that
  // satisfy the predicate.
  template <typename F>
  int count_in_annulus(double r1, double r2, double a1, double a2, F pred) const {
    // A pixel counts by its centre, hence the 0.5. Both ranges include their ends. Angles are
    // brought into 0 to 360 before the comparison, so a range cannot run across the top: from 350
    // to 10 nothing would match.
    int n = 0;
    double c = E / 2.0;
    for (int y = 0; y < E; y++)
      for (int x = 0; x < E; x++) {
        double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
        if (r < r1 || r > r2) continue;
        // The arguments are rightward first and upward second, which makes 0 point up and angles
        // grow clockwise: a pixel straight to the right of the centre gives 90, one straight to
        // the left gives -90 and then 270.
        double a = std::atan2(x + 0.5 - c, c - (y + 0.5)) * 180 / M_PI;
        if (a < 0) a += 360;
        if (a < a1 || a > a2) continue;
        if (pred(at(x, y))) n++;
      }
    return n;
  }

  // The byte sizes are compared first, so memcmp does not read past the smaller image. The match
  // is exact, with no tolerance for rounding.
  bool same_pixels(const image& other) const {
    int size = cairo_image_surface_get_stride(surface_) * cairo_image_surface_get_height(surface_);
    return size == cairo_image_surface_get_stride(other.surface_) *
                       cairo_image_surface_get_height(other.surface_) &&
           memcmp(cairo_image_surface_get_data(surface_),
                  cairo_image_surface_get_data(other.surface_), size) == 0;
  }

  template <typename F>
  int count_in_box(int x1, int y1, int x2, int y2, F pred) const {
    // The right and lower bounds are exclusive, so 297 to 303 covers six pixels each way.
    int n = 0;
    for (int y = y1; y < y2; y++)
      for (int x = x1; x < x2; x++)
        if (pred(at(x, y))) n++;
    return n;
  }

 private:
  cairo_surface_t* surface_;
};

bool is_ink(rgb c) { return c.r + c.g + c.b > 0.15; }  // on the black background
// The limit of 0.4 lets partly covered edge pixels count, and the low limits on the other channels
// keep white, grey and yellow out.
bool is_green(rgb c) { return c.g > 0.4 && c.r < 0.2 && c.b < 0.2; }
bool is_red(rgb c) { return c.r > 0.4 && c.g < 0.2 && c.b < 0.2; }
bool is_blue(rgb c) { return c.b > 0.4 && c.r < 0.2 && c.g < 0.2; }

// Samples go in before the signal is marked finished. The returned pointer is for further settings
// or for hiding the pattern; the tests release the project and not the pattern itself.
pattern_data_t* add_pattern(pattern_t* p, const std::vector<double>& samples, GdkRGBA color,
                            bool finished = true, int freq = 0, const char* name = "p") {
  pattern_signal_t* s = pattern_signal_new();
  for (double v : samples) pattern_signal_push(s, v);
  if (finished) pattern_signal_set_finished(s);
  pattern_data_t* d = pattern_data_new(s);
  pattern_data_set_color(d, &color);
  pattern_data_set_freq(d, freq);
  pattern_data_set_name(d, name);
  pattern_add(p, d);
  return d;
}

// With 360 samples an index is also the angle in degrees, as long as the signal is not rotated or
// reversed.
std::vector<double> flat(double v, int n = 360) { return std::vector<double>(n, v); }

const GdkRGBA green = {0, 1, 0, 1};
const GdkRGBA red = {1, 0, 0, 1};
const GdkRGBA blue = {0, 0, 1, 1};

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override { p = pattern_new(); }
  void TearDown() override { pattern_free(p); }
  pattern_t* p;
  // Computed once for E; it does not follow a later pattern_set_size.
  pattern_plot_geometry_t g = pattern_plot_geometry(E);
};

// The margin and the radius add up to the centre, 38.4 + 261.6 = 300, so the outer circle ends one
// margin away from each edge.
TEST_F(PlotTest, GeometryFollowsTheSize) {
  EXPECT_DOUBLE_EQ(g.margin, 38.4);
  EXPECT_DOUBLE_EQ(g.radius, 261.6);
  EXPECT_DOUBLE_EQ(g.centre, 300.0);
}

// Scale 0 shrinks the radius by 0.89 for each 2 dB, so -10 dB gives 0.89^5. A negative scale is
// linear down to its own value: on -40, -6 dB gives 1 - 6/40 = 0.85. Levels at or below that floor
// give 0 and not a negative radius, as -35 on -20 shows.
TEST_F(PlotTest, RadiusOnEachScale) {
  struct {
    int scale;
    double d, k;
  } cases[] = {
      {0, 0, 1.0},
      {0, -10, std::pow(0.89, 5)},
      {0, -6, std::pow(0.89, 3)},
      {-40, -10, 0.75},
      {-40, -6, 0.85},
      {-20, -20, 0.0},
      {-20, -35, 0.0},
      {-60, -30, 0.5},
      {-30, 0, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(pattern_plot_radius(c.scale, c.d), c.k, 1e-12) << c.scale << " " << c.d;
}

// A flat curve is its own peak, so even -50 is drawn at 0 dB. The band just inside the circle must
// stay free of green all the way round.
TEST_F(PlotTest, ZeroDbCurveLiesOnTheOuterCircle) {
  add_pattern(p, flat(-50), green);
  image img(p);
  double R = g.radius;
  EXPECT_GT(img.count_in_annulus(R - 1.5, R + 1.5, 40, 50, is_green), 10);
  EXPECT_EQ(img.count_in_annulus(R - 10, R - 4, 0, 360, is_green), 0);
}

TEST_F(PlotTest, MinusTenDbOnArrlAndFortyDbScales) {
  struct {
    int scale;
    double k;
  } cases[] = {{0, std::pow(0.89, 5)}, {-40, 1 - 10.0 / 40}};
  for (const auto& c : cases) {
    pattern_set_scale(p, c.scale);
    // Normalized, the flat -10 curve would be lifted to the outer circle like the flat -50 one
    // above. Switched off, it stays 10 dB under the 0 dB curve: at about 146 pixels on scale 0 and
    // 196 on -40.
    pattern_set_normalize(p, false);
    pattern_clear(p);
    add_pattern(p, flat(0), green);
    add_pattern(p, flat(-10), red);
    image img(p);
    double r = c.k * g.radius;
    EXPECT_GT(img.count_in_annulus(r - 1.5, r + 1.5, 40, 50, is_red), 10) << c.scale;
    EXPECT_EQ(img.count_in_annulus(r + 4, r + 20, 0, 360, is_red), 0) << c.scale;
    // The grid ring of -10 dB lies under the curve: same radius, between the radials.
    pattern_clear(p);
    image grid(p);
    EXPECT_GT(grid.count_in_annulus(r - 1.5, r + 1.5, 42, 48, is_ink), 0) << c.scale;
    EXPECT_EQ(grid.count_in_annulus(r + 3, r + 6, 42, 48, is_ink), 0) << c.scale;
  }
}

TEST_F(PlotTest, RingSetsPerScale) {
  // The lowest ring drawn on each scale is there; the next level of the table is not.
  struct {
    int scale;
    int lowest;
  } cases[] = {{0, -40}, {-20, -10}, {-30, -20}, {-40, -30}, {-50, -40}, {-60, -50}};
  for (const auto& c : cases) {
    EXPECT_EQ(pattern_plot_lowest_ring(c.scale), c.lowest);
    pattern_set_scale(p, c.scale);
    image img(p);
    double r = pattern_plot_radius(c.scale, c.lowest) * g.radius;
    EXPECT_GT(img.count_in_annulus(r - 1.5, r + 1.5, 42, 48, is_ink), 0) << c.scale;
    if (c.scale == 0) {
      // On scale 0 the ring of -40 dB has a radius of about 25 pixels, and one of -50 dB would
      // have about 14. The space between them is wide enough to tell the two apart.
      double below = pattern_plot_radius(0, -50) * g.radius;
      EXPECT_EQ(img.count_in_annulus(below - 2, below + 2, 60, 300, is_ink), 0);
    }
  }
}

TEST_F(PlotTest, ValuesBelowTheLinearFloorGoToTheCentre) {
  std::vector<double> samples = flat(-30);
  // One sample at 0 sets the peak, so the others lie 30 dB under it. Without it the flat curve
  // would be normalized to the outer circle and never reach the floor.
  samples[0] = 0;
  add_pattern(p, samples, green);
  pattern_set_scale(p, -20);
  image lin20(p);
  EXPECT_GT(lin20.count_in_box(297, 297, 303, 303, is_green), 4);
  // On scale -40 the 30 dB drop gives 1 - 30/40 = 0.25 of the radius. On -20 the same samples must
  // be at the centre and not here. The lower half, 90 to 270, is checked because the spike to the
  // 0 dB sample runs upward.
  double r40 = 0.25 * g.radius;
  EXPECT_EQ(lin20.count_in_annulus(r40 - 2, r40 + 2, 90, 270, is_green), 0);

  pattern_set_scale(p, -40);
  image lin40(p);
  EXPECT_EQ(lin40.count_in_box(297, 297, 303, 303, is_green), 0);
  EXPECT_GT(lin40.count_in_annulus(r40 - 1.5, r40 + 1.5, 90, 270, is_green), 20);
}

TEST_F(PlotTest, AngleLabels) {
  double label_r = g.radius + E / 33.333333333333336;
  // Measures the ink from its leftmost to its rightmost pixel in a band of 10 pixels to each side
  // of the label radius, below the circle. With no ink the result is 0 - 600, which fails the
  // width check below.
  auto bottom_width = [&](const image& img) {
    int left = E, right = 0;
    for (int y = static_cast<int>(300 + label_r - 10); y < 300 + label_r + 10; y++)
      for (int x = 240; x < 360; x++)
        if (is_ink(img.at(x, y))) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return right - left;
  };
  image full(p);
  pattern_set_full_angle(p, false);
  image half(p);
  // "±180°" is one character wider than "180°".
  int w_full = bottom_width(full), w_half = bottom_width(half);
  EXPECT_GT(w_full, 15);
  EXPECT_GT(w_half, w_full + 4);
  // Nothing is written above the top of the circle.
  for (const image* img : {&full, &half})
    EXPECT_EQ(img->count_in_box(260, 0, 340, static_cast<int>(300 - g.radius - 3), is_ink), 0);
  // The left half differs between 0..360 and -180..180, the right half does not.
  int diff_left = 0, diff_right = 0;
  for (int y = 0; y < E; y++)
    for (int x = 0; x < E; x++) {
      rgb a = full.at(x, y), b = half.at(x, y);
      bool d = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.1;
      // The strip between 250 and 350 belongs to neither side, because the bottom label changes
      // its width there and spreads both ways.
      if (d && x < 250) diff_left++;
      if (d && x > 350) diff_right++;
    }
  EXPECT_GT(diff_left, 20);
  EXPECT_EQ(diff_right, 0);
}

TEST_F(PlotTest, LegendStacksUpFromTheBottomLeft) {
  add_pattern(p, flat(0), red, true, 0, "first");
  add_pattern(p, flat(0), green, true, 0, "second");
  pattern_hide(p, add_pattern(p, flat(0), {1, 1, 0, 1}, true, 0, "hidden"), true);
  add_pattern(p, flat(0), blue, true, 0, "third");
  image img(p);
  int x0 = E / 62.5, w = static_cast<int>(E / 333.3333333333333);
  int b = static_cast<int>(E / 38.46153846153846), gap = E / 125;
  int step = b + gap + w;
  bool (*colors[])(rgb) = {is_red, is_green, is_blue};
  for (int i = 0; i < 3; i++) {
    int y = E - (3 - i) * step + gap - x0;
    // The box outline on its left edge, in the pattern's colour.
    EXPECT_GT(img.count_in_box(x0, y + 2, x0 + 2, y + b - 2, colors[i]), b / 2) << i;
  }
  // Nothing of the hidden one, and no fourth entry above the first.
  EXPECT_EQ(img.count_in_box(0, 0, E, E, [](rgb c) { return c.r > 0.5 && c.g > 0.5 && c.b < 0.2; }),
            0);
  // A fourth entry would start at y = 515, so this spot stays empty if the hidden pattern does not
  // push the others up.
  int top = E - 4 * step + gap - x0;
  EXPECT_EQ(img.count_in_box(x0, top, x0 + b, top + b, is_ink), 0);
}

TEST_F(PlotTest, LegendCanBeSwitchedOff) {
  add_pattern(p, std::vector<double>{}, red, false, 0, "empty");
  image with(p);
  int x0 = E / 62.5, b = static_cast<int>(E / 38.46153846153846);
  int step = b + static_cast<int>(E / 333.3333333333333) + E / 125;
  int y = E - step + E / 125 - x0;
  // A pattern without samples has its legend entry but no curve.
  EXPECT_GT(with.count_in_box(x0, y, x0 + b + 2, y + b + 2, is_red), 4);
  // The legend entry ends left of this area, so red here would come from a curve.
  EXPECT_EQ(with.count_in_box(x0 + b + 100, 0, E, E, is_red), 0);
  pattern_set_legend(p, false);
  image without(p);
  EXPECT_EQ(without.count_in_box(0, 0, E, E, is_red), 0);
}

TEST_F(PlotTest, UnfinishedPatternIsOpenFinishedIsClosed) {
  pattern_data_t* d = add_pattern(p, flat(-20), green, false);
  double R = g.radius;
  // One degree is about 4.6 pixels on the outer circle, so the range from 359.2 to 359.8 falls
  // between the end of the open line and its start.
  image open(p);
  // The gap between the last sample (359 degrees) and the first.
  EXPECT_EQ(open.count_in_annulus(R - 2, R + 2, 359.2, 359.8, is_green), 0);
  EXPECT_GT(open.count_in_annulus(R - 2, R + 2, 179, 181, is_green), 0);
  pattern_signal_set_finished(pattern_data_get_signal(d));
  image closed(p);
  EXPECT_GT(closed.count_in_annulus(R - 2, R + 2, 359.2, 359.8, is_green), 0);
}

// A rotation from a project file may be any int: it draws as the same
// rotation reduced to one turn, and the index arithmetic must not overflow.
TEST_F(PlotTest, ExtremeRotationDrawsAsItsRemainder) {
  // A single peak makes the direction visible; a flat curve would look the same under any
  // rotation.
  std::vector<double> lobe = flat(-30);
  lobe[0] = 0;
  pattern_signal_t* s = pattern_data_get_signal(add_pattern(p, lobe, green));
  for (int rotate : {INT_MIN, INT_MAX}) {
    // The remainder keeps the sign of the value: INT_MIN gives -128 and INT_MAX gives 127, so a
    // negative rotation is covered too.
    pattern_signal_set_rotate(s, rotate % 360);
    image reduced(p);
    pattern_signal_set_rotate(s, rotate);
    image extreme(p);
    EXPECT_TRUE(extreme.same_pixels(reduced)) << rotate;
  }
}

// A frequency of 0 means not set and does not count as disagreement, so 0 with 94100 still shows
// it. Two different values show nothing unless one of them is hidden, and neither does a project
// with no frequency at all.
TEST_F(PlotTest, FrequencyOnlyWhenVisiblePatternsAgree) {
  struct {
    std::vector<int> freqs;
    int hidden;  // index of a hidden pattern, or -1
    bool shown;
  } cases[] = {
      {{94100, 94100, 0}, -1, true}, {{94100, 94300}, -1, false}, {{0, 94100}, -1, true},
      {{0, 0}, -1, false},           {{94100, 94300}, 1, true},   {{}, -1, false},
  };
  for (const auto& c : cases) {
    pattern_clear(p);
    for (size_t i = 0; i < c.freqs.size(); i++) {
      pattern_data_t* d = add_pattern(p, flat(0), green, true, c.freqs[i]);
      if (static_cast<int>(i) == c.hidden) pattern_hide(p, d, true);
    }
    pattern_set_legend(p, false);
    image img(p);
    // The box is in the bottom right corner, outside the circle. Asking for red and blue together
    // finds light text and leaves out the green curve.
    int n = img.count_in_box(450, 570, 595, 595, [](rgb x) { return x.r > 0.5 && x.b > 0.5; });
    EXPECT_EQ(n > 0, c.shown) << c.freqs.size() << " " << c.hidden;
  }
}

// Neither text is valid UTF-8: 0xd8 needs a continuation byte and is followed by a letter, and
// 0xfc does not occur in UTF-8. Cairo puts a context that was given such text into an error state
// and ignores what is drawn later, so the second curve shows whether that was avoided.
TEST_F(PlotTest, NameThatIsNotUtf8StillDraws) {
  add_pattern(p, flat(-10), red, true, 0, "Antenne \xd8st");
  pattern_set_title(p, "Dach \xfc");
  add_pattern(p, flat(-50), green);
  image img(p);
  // Everything after the bad texts is drawn: the second curve and the frequency-less corner.
  EXPECT_GT(img.count_in_annulus(g.radius - 1.5, g.radius + 1.5, 40, 50, is_green), 10);
}

// The marker and read-out of the pattern under the pointer come from the arguments alone;
// no window is behind this project.
TEST_F(PlotTest, FocusMarkerFromTheArguments) {
  pattern_data_t* d = add_pattern(p, flat(-3), green);
  pattern_set_legend(p, false);
  auto marker_grey = [](rgb c) {
    return std::fabs(c.r - 0.75) < 0.1 && std::fabs(c.g - 0.75) < 0.1 &&
           std::fabs(c.b - 0.75) < 0.1;
  };
  int x0 = E / 62.5, b = static_cast<int>(E / 38.46153846153846), gap = E / 125;
  int y1 = static_cast<int>(g.margin) + gap;
  struct {
    pattern_plot_focus_t focus;
    // A pattern with index -1 has no sample in focus, so neither the marker nor the text may
    // appear. Index 90 of 360 samples is the rightmost point of the circle, at about x = 561 and y
    // = 300.
    bool shown;
  } cases[] = {{pattern_plot_no_focus, false}, {{d, -1}, false}, {{d, 90}, true}};
  for (const auto& c : cases) {
    image img(p, c.focus);
    // At 90° on the 0 dB circle, a ring of radius 3 E / 400.
    int mx = static_cast<int>(g.centre + g.radius), my = static_cast<int>(g.centre);
    EXPECT_EQ(img.count_in_box(mx - 7, my - 7, mx + 8, my + 8, marker_grey) > 4, c.shown)
        << c.focus.index;
    // Three lines of text in the pattern's colour in the top-left corner.
    EXPECT_EQ(img.count_in_box(x0, y1 - b, x0 + 120, y1 + 2 * (b + gap) + 4, is_green) > 50,
              c.shown)
        << c.focus.index;
  }
}

TEST_F(PlotTest, LightBackground) {
  pattern_set_black(p, false);
  image img(p);
  rgb corner = img.at(2, 2);
  EXPECT_DOUBLE_EQ(corner.r, 1.0);
  EXPECT_DOUBLE_EQ(corner.b, 1.0);
}

// The same plot drawn through a recording surface, which gets no cached background.
cairo_surface_t* replayed(pattern_t* p) {
  // The caller must destroy the returned surface. The target image starts out transparent, so its
  // background also has to come from the recording.
  int size = pattern_get_size(p);
  cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(rec);
  pattern_plot(cr, p);
  cairo_destroy(cr);
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cr = cairo_create(img);
  cairo_set_source_surface(cr, rec, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(rec);
  cairo_surface_flush(img);
  return img;
}

TEST_F(PlotTest, CachedBackgroundFollowsTheSettings) {
  add_pattern(p, flat(-3), green, true, 94100, "north");
  // The changes add up, as none is undone. The first step draws the plain settings, so each later
  // step would show a background kept from the step before. The size is changed last and read
  // again for each comparison.
  struct {
    std::function<void()> change;
  } steps[] = {
      {[] {}},
      {[&] { pattern_set_full_angle(p, false); }},
      {[&] { pattern_set_scale(p, -30); }},
      {[&] { pattern_set_black(p, false); }},
      {[&] { pattern_set_title(p, "Roof dipole"); }},
      {[&] { pattern_set_size(p, 420); }},
  };
  for (size_t n = 0; n < std::size(steps); n++) {
    steps[n].change();
    image cached(p);
    cairo_surface_t* direct = replayed(p);
    int size = pattern_get_size(p), differ = 0;
    const unsigned char* d = cairo_image_surface_get_data(direct);
    int stride = cairo_image_surface_get_stride(direct);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        uint32_t px = *reinterpret_cast<const uint32_t*>(d + y * stride + x * 4);
        rgb a = cached.at(x, y);
        double diff = std::fabs(a.r - ((px >> 16) & 255) / 255.0) +
                      std::fabs(a.g - ((px >> 8) & 255) / 255.0) +
                      std::fabs(a.b - (px & 255) / 255.0);
        // The two ways of drawing may round edges differently, so a small colour difference is let
        // through, and so are a few pixels beyond it.
        if (diff > 0.1) differ++;
      }
    EXPECT_LT(differ, 20) << "step " << n;
    cairo_surface_destroy(direct);
  }
}

// The last extension decides, in upper or lower case. Anything but svg gives a PNG, even .jpg or a
// name with no extension, and f.svg.png is a PNG as well.
TEST_F(PlotTest, FileFormatByExtension) {
  add_pattern(p, flat(0), green, true, 94100);
  char dir[] = "/tmp/lobeplot-plot-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct {
    const char* name;
    bool svg;
  } cases[] = {{"a.svg", true},  {"b.SVG", true},  {"c.Svg", true},     {"d.png", false},
               {"e.jpg", false}, {"noext", false}, {"f.svg.png", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(pattern_plot_is_svg(c.name), c.svg) << c.name;
    std::string path = std::string(dir) + "/" + c.name;
    ASSERT_TRUE(pattern_plot_to_file(path.c_str(), p)) << c.name;
    // Eight bytes are the whole PNG signature, and an SVG is recognized by its XML declaration, so
    // the content is checked and not just the name.
    std::string h = head(path, 8);
    if (c.svg)
      EXPECT_EQ(h.substr(0, 5), "<?xml") << c.name;
    else
      EXPECT_EQ(h, "\x89PNG\r\n\x1a\n") << c.name;
    unlink(path.c_str());
  }
  rmdir(dir);
}

TEST_F(PlotTest, PngHasTheProjectSize) {
  pattern_set_size(p, 400);
  char path[] = "/tmp/lobeplot-size-XXXXXX.png";
  // The 4 is the length of ".png", which mkstemps keeps after the random part. The descriptor is
  // closed at once, since the plot is written by path.
  int fd = mkstemps(path, 4);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(pattern_plot_to_file(path, p));
  cairo_surface_t* s = cairo_image_surface_create_from_png(path);
  EXPECT_EQ(cairo_image_surface_get_width(s), 400);
  EXPECT_EQ(cairo_image_surface_get_height(s), 400);
  cairo_surface_destroy(s);
  unlink(path);
}

// The directory does not exist, so the file cannot be created, and both formats have to report
// that by returning false.
TEST_F(PlotTest, UnwritableFileFails) {
  EXPECT_FALSE(pattern_plot_to_file("/nonexistent-dir/x.png", p));
  EXPECT_FALSE(pattern_plot_to_file("/nonexistent-dir/x.svg", p));
}

// One sample that is no level leaves a gap at its place; the rest of the curve stays where
// it is, and nothing is drawn towards the centre.
TEST_F(PlotTest, SampleThatIsNoLevelIsAGapInTheCurve) {
  add_pattern(p, flat(-20), green);
  double R = g.radius;
  image reference(p);
  // The expected count comes from an undisturbed curve between 120 and 340 degrees, well away from
  // the sample at 90 that is spoiled later. That arc is about 1000 pixels long, so 500 is a modest
  // lower limit.
  int ring = reference.count_in_annulus(R - 3, R + 3, 120, 340, is_green);
  ASSERT_GT(ring, 500);
  pattern_clear(p);

  // NaN, the infinities and finite values out of range are tried with linear interpolation, and
  // some of them with the Akima kinds and with averaging, where one bad sample could spread to its
  // neighbours.
  struct {
    double bad;
    int interp, avg;
  } cases[] = {
      {NAN, PATTERN_INTERP_LINEAR, 0},       {INFINITY, PATTERN_INTERP_LINEAR, 0},
      {-INFINITY, PATTERN_INTERP_LINEAR, 0}, {1e308, PATTERN_INTERP_LINEAR, 0},
      {-1e308, PATTERN_INTERP_LINEAR, 0},    {-1000.5, PATTERN_INTERP_LINEAR, 0},
      {NAN, PATTERN_INTERP_AKIMA, 0},        {-INFINITY, PATTERN_INTERP_AKIMA_CLAMPED, 0},
      {INFINITY, PATTERN_INTERP_AKIMA, 3},
  };
  for (const auto& c : cases) {
    std::vector<double> v = flat(-20);
    v[90] = c.bad;
    pattern_data_t* d = add_pattern(p, v, green);
    pattern_set_interp(p, c.interp);
    pattern_signal_set_avg(pattern_data_get_signal(d), c.avg);
    image img(p);
    EXPECT_NEAR(img.count_in_annulus(R - 3, R + 3, 120, 340, is_green), ring, ring / 50)
        << c.bad << " " << c.interp;
    EXPECT_EQ(img.count_in_annulus(R - 3, R + 3, 89.7, 90.3, is_green), 0) << c.bad;
    EXPECT_EQ(img.count_in_annulus(0, R - 10, 0, 360, is_green), 0) << c.bad << " stray line";
    pattern_clear(p);
    // The interpolation belongs to the project and outlives pattern_clear, so it is set back for
    // the filled curve below.
    pattern_set_interp(p, PATTERN_INTERP_LINEAR);
  }

  // A filled curve with gaps fills the whole area inside it, the gaps bridged.
  std::vector<double> v = flat(-20);
  v[45] = v[200] = v[300] = NAN;
  pattern_data_set_fill(add_pattern(p, v, green), true);
  image filled(p);
  auto tinted = [](rgb c) { return c.g > 0.1 && c.r < 0.5; };
  // A predicate that accepts everything gives the pixel area of the annulus. The 5 percent left
  // over allows for grid lines and texts that are not tinted.
  int area = filled.count_in_annulus(R / 3, 2 * R / 3, 0, 360, [](rgb) { return true; });
  EXPECT_GT(filled.count_in_annulus(R / 3, 2 * R / 3, 0, 360, tinted), area * 95 / 100);
}

// More samples than the circle has pixels: the curve reduced to a few points per pixel looks
// like the polyline through every sample, narrow dips included.
TEST_F(PlotTest, CurveOfManySamplesLooksLikeEverySampleDrawn) {
  const int n = 200000;
  std::vector<double> v(n);
  // Three lobes swing between -25 and -5 dB, and the small sawtooth adds up to 0.3 dB. The circle
  // has about 1640 pixels, so more than 120 samples share each one.
  for (int i = 0; i < n; i++) v[i] = -15 + 10 * std::cos(3 * 2 * M_PI * i / n) + (i % 7) * 0.05;
  v[n / 4] = -45;  // a dip one sample wide at 90 degrees
  // The legend would be green as well and appear in just one of the two drawings, which would
  // spoil the outermost radius found at its angle.
  pattern_set_legend(p, false);
  for (bool rev : {false, true}) {
    pattern_data_t* d = add_pattern(p, v, green);
    pattern_signal_t* s = pattern_data_get_signal(d);
    pattern_signal_set_rev(s, rev);
    pattern_signal_set_rotate(s, n / 3);
    image reduced(p);

    // The same curve stroked through every sample.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, E, E);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0, 1, 0, 0.9);
    cairo_set_line_width(cr, E / 400.0);
    double peak = pattern_signal_get_peak(s);
    for (int i = 0; i < n; i++) {
      double val = pattern_signal_get_sample(s, i);
      double k = pattern_plot_radius(0, val - peak);
      // Cairo's y axis points down, so index 0 gives an angle of pi and lands at the top, and a
      // quarter of the samples further gives pi/2, to the right. Reversal and rotation come in
      // through pattern_signal_get_sample, not through this angle.
      double theta = M_PI - 2 * M_PI * i / n;
      cairo_line_to(cr, g.centre + k * g.radius * std::sin(theta),
                    g.centre + k * g.radius * std::cos(theta));
    }
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* full = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Per degree, the innermost and outermost pixel of the curve in both drawings; round
    // joins reach a little further at the extremes than the mitred polyline.
    std::vector<double> lo_a(360, 1e9), hi_a(360, -1), lo_b(360, 1e9), hi_b(360, -1);
    for (int y = 0; y < E; y++)
      for (int x = 0; x < E; x++) {
        double dx = x + 0.5 - g.centre, dy = g.centre - (y + 0.5);
        double r = std::hypot(dx, dy);
        double a = std::atan2(dx, dy) * 180 / M_PI;
        // A tiny negative angle plus 360 can round to 360 exactly; the remainder keeps the index
        // within the 360 entries.
        int deg = static_cast<int>(a < 0 ? a + 360 : a) % 360;
        uint32_t px = *reinterpret_cast<const uint32_t*>(full + y * stride + x * 4);
        if (((px >> 8) & 255) > 100) {
          lo_a[deg] = std::min(lo_a[deg], r);
          hi_a[deg] = std::max(hi_a[deg], r);
        }
        if (is_green(reduced.at(x, y))) {
          lo_b[deg] = std::min(lo_b[deg], r);
          hi_b[deg] = std::max(hi_b[deg], r);
        }
      }
    cairo_surface_destroy(surface);
    for (int deg = 0; deg < 360; deg++) {
      EXPECT_NEAR(lo_b[deg], lo_a[deg], 2.5) << "rev " << rev << " at " << deg;
      EXPECT_NEAR(hi_b[deg], hi_a[deg], 2.5) << "rev " << rev << " at " << deg;
    }
    // The dip reaches its radius: at -45 dB against a -5 dB peak, 0.89^20 of R.
    double dip_angle = rev ? (n / 3 - n / 4) * 360.0 / n : (n / 4 - n / 3 + n) * 360.0 / n;
    double r = std::pow(0.89, 20) * g.radius;
    EXPECT_GT(reduced.count_in_annulus(r - 3, r + 3, dip_angle - 1, dip_angle + 1, is_green), 0);

    // What is stroked grows with the pixels of the circle, not with the samples: the lines
    // of an SVG render, grid and glyphs included, stay within a few per pixel.
    char* dir = g_dir_make_tmp("plot-many-XXXXXX", nullptr);
    std::string svg = std::string(dir) + "/many.svg";
    ASSERT_TRUE(pattern_plot_to_file(svg.c_str(), p));
    std::ifstream in(svg);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t lines = 0;
    for (size_t at = text.find(" L "); at != std::string::npos; at = text.find(" L ", at + 1))
      lines++;
    // The limit comes to about 8600 lines, far below the 200000 a line per sample would need.
    EXPECT_LT(lines, 4 * 2 * M_PI * g.radius + 2000) << "rev " << rev;
    unlink(svg.c_str());
    rmdir(dir);
    g_free(dir);
    // The next round adds its own pattern, and a curve left over from this one would be drawn
    // along with it.
    pattern_clear(p);
  }
}

}  // namespace
