// The scan plot drawn on an image surface: background, level scale, marks
// and the read-out's placement.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "conf.h"
#include "scan-draw.h"
#include "tuner-scan.h"
#include "tuner.h"

namespace {

// Checks the scan plot by drawing it off screen and reading back both the pixels and the figures
// the drawing code reports. Scans are built from text through the parser, except in the stress
// test, which fills the structure by hand. The fixture's draw() wraps a scan in a scan_plot_t,
// runs scan_plot and returns the scale, labels, mark lines and read-out position for the test to
// check. The scale also depends on the globals tuner and conf, so SetUp resets the fields used
// here before each test.
constexpr int W = 950, H = 150;

// Owns one scan and frees it at the end of the scope, even when a failed ASSERT returns early.
// Copying is deleted because two owners would free the same scan twice.
struct scan_ptr {
  tuner_scan_t* p;
  explicit scan_ptr(tuner_scan_t* s) : p(s) {}
  scan_ptr(const scan_ptr&) = delete;
  ~scan_ptr() { tuner_scan_free(p); }
};

// A scan from `first` in steps of `step` with the given levels.
tuner_scan_t* make_scan(int first, int step, const std::vector<float>& levels) {
  // Levels {40, 50} from 87500 in steps of 100 become "87500=40.000000,87600=50.000000,", with a
  // comma after the last point too.
  std::string text;
  for (size_t i = 0; i < levels.size(); i++)
    text += std::to_string(first + (int)i * step) + "=" + std::to_string(levels[i]) + ",";
  return tuner_scan_parse(text.c_str());
}

class ScanDraw : public testing::Test {
 protected:
  void SetUp() override {
    tuner.mode = 0;
    conf.signal.unit = 0;
    conf.signal.offset = 0;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cr = cairo_create(surface);
  }
  void TearDown() override {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The elements are integers packed into pointers, so only the list links need freeing. A null
    // list is fine here.
    g_list_free(marks);
  }

  scan_plot_out_t draw(const tuner_scan_t* data, bool relative = false, int hover = -1,
                       int width = W, int height = H) {
    // The empty braces keep fields that are not set below, such as peak and hold, from holding
    // garbage.
    scan_plot_t plot{};
    plot.width = width;
    plot.height = height;
    plot.data = data;
    plot.marks = marks;
    plot.relative = relative;
    plot.hover = hover;
    scan_plot_out_t out;
    scan_plot(cr, plot, &out);
    // Cairo may hold back drawing, so it must be flushed before non_black_pixels reads the surface
    // memory directly.
    cairo_surface_flush(surface);
    return out;
  }

  // An ARGB32 pixel is a native-endian 32-bit word, so opaque black is 0xff000000. A new surface
  // is transparent, which counts as non-black, so a result of 0 proves that the background was
  // painted over all of W by H.
  int non_black_pixels() {
    const unsigned char* px = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface), count = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (*reinterpret_cast<const uint32_t*>(px + y * stride + 4 * x) != 0xff000000u) count++;
    return count;
  }

  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  GList* marks = nullptr;
};

TEST_F(ScanDraw, OnePointScanIsOnlyBackground) {
  scan_ptr one(make_scan(87500, 100, {40}));
  scan_plot_out_t out = draw(one.p);
  EXPECT_FALSE(out.drawn);
  EXPECT_EQ(0, non_black_pixels());

  scan_ptr two(make_scan(87500, 100, {40, 50}));
  out = draw(two.p);
  EXPECT_TRUE(out.drawn);
  EXPECT_GT(non_black_pixels(), 1000);
}

struct scale_case_t {
  const char* name;
  int mode, unit;
  double offset;
  bool relative;
  std::vector<float> levels;
  double low, high;
};

// The absolute scale runs from 3 to 84; dBm in FM takes off 120 (3 - 120 = -117) and the offset is
// added (3 + 2.5 = 5.5). In mode 1 the dBm unit shifts nothing. A relative scale rounds outwards
// after the shift: 20.4 - 120 = -99.6 gives -100. Equal levels get 1 on either side, so the span
// is never zero.
const scale_case_t scale_cases[] = {
    {"absolute_fm_dbm", 0, 1, 0, false, {20.4f, 35.6f}, -117, -36},
    {"absolute_fm_dbf_offset", 0, 0, 2.5, false, {20.4f, 35.6f}, 5.5, 86.5},
    {"absolute_am", 1, 1, 0, false, {20.4f, 35.6f}, 3, 84},
    {"relative_dbf", 0, 0, 0, true, {20.4f, 35.6f, 30.0f}, 20, 36},
    {"relative_dbm", 0, 1, 0, true, {20.4f, 35.6f}, -100, -84},
    {"relative_flat_widened", 0, 0, 0, true, {30.0f, 30.0f, 30.0f}, 29, 31},
};

class ScanDrawScale : public ScanDraw, public testing::WithParamInterface<scale_case_t> {};

TEST_P(ScanDrawScale, Ends) {
  const scale_case_t& c = GetParam();
  // SetUp has already run, so these values replace its defaults until the next test's SetUp.
  tuner.mode = c.mode;
  conf.signal.unit = c.unit;
  conf.signal.offset = c.offset;
  scan_ptr data(make_scan(87500, 100, c.levels));
  scan_plot_out_t out = draw(data.p, c.relative);
  EXPECT_DOUBLE_EQ(c.low, out.low);
  EXPECT_DOUBLE_EQ(c.high, out.high);

  // Labels: integers from the top down, at least 13 pixels apart, all on the plot.
  ASSERT_FALSE(out.scale.empty());
  EXPECT_DOUBLE_EQ(8.5, out.scale[0].first);
  EXPECT_DOUBLE_EQ(std::ceil(c.high), out.scale[0].second);
  for (size_t i = 1; i < out.scale.size(); i++) {
    EXPECT_GT(out.scale[i].first - out.scale[i - 1].first, 13);
    EXPECT_LT(out.scale[i].second, out.scale[i - 1].second);
    EXPECT_EQ(out.scale[i].second, std::round(out.scale[i].second));
  }
  EXPECT_LE(out.scale.back().first, H - 17);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScanDrawScale, testing::ValuesIn(scale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanDraw, RelativeScaleTakesPeakAndHoldIntoAccount) {
  scan_ptr data(make_scan(87500, 100, {20, 30}));
  scan_ptr peak(make_scan(87500, 100, {25, 50}));
  scan_ptr hold(make_scan(87500, 100, {10, 30}));
  // The data alone would give 20 to 30; hold pulls the bottom down to 10 and peak pushes the top
  // up to 50.
  scan_plot_t plot{W, H, data.p, peak.p, hold.p, nullptr, true, false, 0, -1};
  double low, high;
  scan_plot_scale(plot, &low, &high);
  EXPECT_EQ(10, low);
  EXPECT_EQ(50, high);
}

// The read-out stays inside the plot at both ends and goes below its point
// near the top.
TEST_F(ScanDraw, ReadoutPlacement) {
  std::vector<float> levels(206, 40);
  levels[100] = 84;  // at the top of the absolute scale
  scan_ptr data(make_scan(87500, 100, levels));

  scan_plot_out_t out = draw(data.p, false, 0);
  ASSERT_TRUE(out.readout);
  EXPECT_DOUBLE_EQ(30, out.readout_x);
  EXPECT_EQ(30, out.text_x);
  EXPECT_LT(out.box_y + out.box_h, out.readout_y);  // above the point

  out = draw(data.p, false, 205);
  ASSERT_TRUE(out.readout);
  EXPECT_DOUBLE_EQ(W - 20, out.readout_x);
  EXPECT_DOUBLE_EQ(W - 20, out.text_x + out.text_width);

  out = draw(data.p, false, 100);
  ASSERT_TRUE(out.readout);
  EXPECT_DOUBLE_EQ(8, out.readout_y);
  EXPECT_GT(out.box_y, out.readout_y);  // below the point
  EXPECT_GE(out.box_y, 8);

  // 206 points have indexes 0 to 205, so this hover is one past the end and must give no read-out.
  out = draw(data.p, false, 206);
  EXPECT_FALSE(out.readout);
}

TEST_F(ScanDraw, MarkLabelsNeverOverlap) {
  // 99.9, 99.905 and 99.91 are less than a pixel apart: each wider label
  // would cover the narrower one before it entirely. 80.0 and 108.1 lie
  // outside the scan.
  for (int f : {80000, 88000, 90000, 99900, 99905, 99910, 108100})
    marks = g_list_append(marks, GINT_TO_POINTER(f));
  scan_ptr data(make_scan(87500, 100, std::vector<float>(206, 40)));
  scan_plot_out_t out = draw(data.p);
  // One label each for 88.0 and 90.0, and one for the cluster. The scan's 20500 kHz cover 900
  // pixels, so the cluster's 10 kHz span is about 0.44 pixels.
  ASSERT_EQ(3u, out.labels.size());
  for (size_t i = 1; i < out.labels.size(); i++)
    EXPECT_GT(out.labels[i].first, out.labels[i - 1].second);
  // 99.9, 99.905 and 99.91 fall on one pixel column: one line for them.
  EXPECT_EQ(3, out.mark_lines);
}

TEST(ScanFreqText, TrailingZeros) {
  const std::pair<int, const char*> cases[] = {
      {87500, "87.5"}, {100000, "100.0"}, {99905, "99.905"}, {531, "0.531"}, {87550, "87.55"}};
  for (const auto& [freq, text] : cases) {
    char buffer[32];
    scan_freq_text(freq, buffer, sizeof(buffer));
    EXPECT_STREQ(text, buffer) << freq;
  }
}

// Absurd levels and frequencies from a hostile tuner: every loop of the
// drawing is bounded by pixels, and nothing overflows.
TEST_F(ScanDraw, AbsurdScansDrawInBoundedSteps) {
  struct absurd_t {
    float low, high;
  };
  // The last pair's span, 6e38, is beyond the largest float, about 3.4e38, so subtracting the
  // levels as floats would give infinity.
  for (absurd_t a : {absurd_t{-2e9f, 2e9f}, absurd_t{-1e9f, 1e9f}, absurd_t{-3e38f, 3e38f}}) {
    const int n = 100000;
    auto* scan = g_new(tuner_scan_t, 1);
    scan->points = g_new(tuner_scan_point_t, n);
    scan->count = n;
    scan->min = INT32_MIN;
    scan->max = INT32_MAX;
    for (int i = 0; i < n; i++) {
      // The product needs 64 bits: the last point adds 99999 * 42949 = 4294857051, which ends at
      // 2147373403, just inside int32_t.
      scan->points[i].freq = (int32_t)(INT32_MIN + (int64_t)i * 42949);
      scan->points[i].level = i % 2 ? a.high : a.low;
    }
    scan_ptr data(scan);
    scan_ptr peak(tuner_scan_copy(scan));
    g_list_free(marks);
    marks = nullptr;
    for (int64_t i = 0; i < 50; i++)
      marks = g_list_append(marks, GINT_TO_POINTER((int)(-2000000000 + i * 80000000)));

    // The same scan serves as data and hold, but only one scan_ptr owns it, so it is freed once.
    scan_plot_t plot{W, H, data.p, peak.p, data.p, marks, true, true, 0, n / 2};
    scan_plot_out_t out;
    scan_plot(cr, plot, &out);
    EXPECT_TRUE(out.drawn);
    // For H = 150 this is 125 / 13 + 1 = 10 labels, however large the level span.
    EXPECT_LE(out.scale.size(), (size_t)(H - 25) / 13 + 1);
    EXPECT_LE(out.mark_lines, 51);
    EXPECT_TRUE(out.readout);
  }
}

}  // namespace

namespace {

// Station names over a scan of 87.5 to 108 MHz: one a row, a second row for
// a name that would overlap, none for a third, and none outside the scan.
TEST(ScanDrawNames, OverlappingNamesTakeTheSecondRowThenGiveWay) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(surface);
  std::vector<float> levels(206, 10);
  tuner_scan_t* data = make_scan(87500, 100, levels);
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> names;
    int drawn;
  } cases[] = {
      {"apart", {{88000, "SIM ONE "}, {98000, "CLASSIC "}}, 2},
      {"two close", {{93400, "CLASSIC "}, {93600, "LOCAL 93"}}, 2},
      {"three close", {{93400, "CLASSIC "}, {93500, "MIDDLE  "}, {93600, "LOCAL 93"}}, 2},
      {"outside", {{80000, "FAR AWAY"}, {108100, "TOO HIGH"}, {100000, ""}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scan_plot_t plot{};
    plot.width = W;
    plot.height = H;
    plot.data = data;
    plot.hover = -1;
    plot.names = &c.names;
    scan_plot_out_t out;
    scan_plot(cr, plot, &out);
    EXPECT_EQ(out.names, c.drawn);
  }
  // A plot too low for a row of text writes no name.
  const std::vector<std::pair<int, std::string>> one = {{90000, "SIM ONE "}};
  scan_plot_t low{};
  low.width = W;
  low.height = 30;
  low.data = data;
  low.hover = -1;
  low.names = &one;
  scan_plot_out_t out;
  scan_plot(cr, low, &out);
  EXPECT_EQ(out.names, 0);
  tuner_scan_free(data);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
