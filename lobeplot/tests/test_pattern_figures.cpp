// Antenna figures on patterns with known answers, on real pattern files, and their texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pattern-data.h"
#include "pattern-figures.h"
#include "pattern-import.h"
#include "pattern-signal.h"
#include "pattern.h"

namespace {

const double nan_ = std::nan("");

double deg(double rad) { return rad * 180.0 / M_PI; }

// dB of a positive field strength, never below -40 dB.
double db(double field) { return field > 0 ? std::max(20.0 * std::log10(field), -40.0) : -40.0; }

using shape_t = std::function<double(double)>;  // degrees -> dB

pattern_signal_t* sampled(const shape_t& shape, int count = 360, int first = 0) {
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < count; i++) pattern_signal_push(s, shape((first + i) * 360.0 / count));
  pattern_signal_set_finished(s);
  return s;
}

// |cos θ|^n in both directions, or only towards the front.
shape_t cos_n(double n, bool front_only) {
  return [n, front_only](double a) {
    double c = std::cos(a * M_PI / 180);
    return db(std::pow(front_only ? std::max(c, 0.0) : std::fabs(c), n));
  };
}

double cos_n_beamwidth(double n) { return 2 * deg(std::acos(std::pow(10.0, -3.0 / (20 * n)))); }

// Angle between two bearings, -180..180.
double turn(double a, double b) { return std::remainder(a - b, 360.0); }

void expect_near_or_nan(double actual, double expected, double tolerance, const char* what,
                        const std::string& name) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << name << " " << what << " " << actual;
  else
    EXPECT_NEAR(actual, expected, tolerance) << name << " " << what;
}

TEST(PatternFigures, AnalyticPatterns) {
  const double cardioid_half = deg(std::acos(2 * std::pow(10.0, -3.0 / 20) - 1));
  struct {
    std::string name;
    shape_t shape;
    double bearing, beamwidth, front_to_back, front_to_rear, side_lobe, side_bearing;
  } cases[] = {
      // (1 + cos θ) / 2: half power where cos θ = 2·10^(-3/20) - 1; 120° off the front it is
      // a quarter of the field.
      {"cardioid", [](double a) { return db((1 + std::cos(a * M_PI / 180)) / 2); }, 0,
       2 * cardioid_half, 40, -db(0.25), nan_, nan_},
      // Both ends equally strong: the front wins, the back is the side lobe.
      {"cos^1", cos_n(1, false), 0, cos_n_beamwidth(1), 0, 0, 0, 180},
      {"cos^2", cos_n(2, false), 0, cos_n_beamwidth(2), 0, 0, 0, 180},
      {"cos^4", cos_n(4, false), 0, cos_n_beamwidth(4), 0, 0, 0, 180},
      {"cos^8", cos_n(8, false), 0, cos_n_beamwidth(8), 0, 0, 0, 180},
      {"front cos^3", cos_n(3, true), 0, cos_n_beamwidth(3), 40, 40, nan_, nan_},
      // A lobe centred at 356°, 3 dB down 10° either side: its beam spans north.
      {"north", [](double a) { return std::max(-0.03 * std::pow(turn(a, 356), 2), -40.0); }, 356,
       20, 40, 40, nan_, nan_},
      {"omnidirectional", [](double) { return -17.0; }, 0, nan_, 0, 0, nan_, nan_},
      // 2 dB of ripple never reaches half power; 120° off the front it is 1.5 dB down.
      {"nearly omni", [](double a) { return -1 + std::cos(a * M_PI / 180); }, 0, nan_, 2, 1.5, nan_,
       nan_},
      // A front lobe and one side lobe 15 dB down at 100°, outside the rear sector.
      {"side lobe",
       [](double a) { return std::max(cos_n(4, true)(a), -15 - 0.2 * std::pow(turn(a, 100), 2)); },
       0, cos_n_beamwidth(4), 40, 40, -15, 100},
  };
  for (const auto& c : cases) {
    pattern_signal_t* s = sampled(c.shape);
    pattern_figures_t f = pattern_figures(s);
    EXPECT_NEAR(turn(f.bearing, c.bearing), 0, 1e-9) << c.name;
    EXPECT_NEAR(f.level, c.shape(c.bearing), 1e-9) << c.name;
    expect_near_or_nan(f.beamwidth, c.beamwidth, 0.05, "beamwidth", c.name);
    if (!std::isnan(c.beamwidth)) {
      // The crossings lie either side of the lobe, across north where it spans it.
      EXPECT_NEAR(turn(f.beam_left, c.bearing), -c.beamwidth / 2, 0.05) << c.name;
      EXPECT_NEAR(turn(f.beam_right, c.bearing), c.beamwidth / 2, 0.05) << c.name;
    }
    EXPECT_NEAR(f.front_to_back, c.front_to_back, 1e-6) << c.name;
    EXPECT_NEAR(f.front_to_rear, c.front_to_rear, 1e-6) << c.name;
    expect_near_or_nan(f.side_lobe, c.side_lobe, 1e-6, "side lobe", c.name);
    expect_near_or_nan(f.side_lobe_bearing, c.side_bearing, 1e-6, "side lobe bearing", c.name);
    pattern_signal_free(s);
  }
}

TEST(PatternFigures, AkimaFindsThePeakBetweenSamples) {
  // A lobe whose top lies between two samples: the linear curve peaks on the nearer sample,
  // the spline close to the true top.
  shape_t shape = [](double a) { return std::max(-0.03 * std::pow(turn(a, 10.3), 2), -40.0); };
  pattern_signal_t* s = sampled(shape);
  pattern_figures_t linear = pattern_figures(s);
  EXPECT_DOUBLE_EQ(linear.bearing, 10);
  pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
  pattern_figures_t akima = pattern_figures(s);
  EXPECT_NEAR(akima.bearing, 10.3, 0.05);
  EXPECT_GT(akima.level, linear.level);
  EXPECT_NEAR(akima.beamwidth, 20, 0.05);
  pattern_signal_free(s);
}

TEST(PatternFigures, FlatTopPointsAtItsMiddle) {
  // Levels in whole dB: the top is fifteen samples wide, 35° to 49°, in any rotation.
  shape_t shape = [](double a) {
    return std::round(std::max(-0.01 * std::pow(turn(a, 42), 2), -40.0));
  };
  for (int first : {0, 100, 330}) {
    pattern_signal_t* s = sampled(shape, 360, first);
    EXPECT_NEAR(turn(pattern_figures(s).bearing, 42 - first), 0, 1e-9) << first;
    pattern_signal_free(s);
  }
}

TEST(PatternFigures, RippleOnAFlankIsNoSideLobe) {
  // A bump on the way down that peaks a third of a dB above the dip before it is ripple, part
  // of the main lobe; one that stands well clear of it is a side lobe.
  struct {
    double height, width;
    bool side_lobe;
  } cases[] = {{1.5, 2, false}, {6, 3, true}};
  for (const auto& c : cases) {
    shape_t shape = [c](double a) {
      return cos_n(2, true)(a) + c.height * std::exp(-std::pow(turn(a, 50) / c.width, 2));
    };
    pattern_signal_t* s = sampled(shape);
    pattern_figures_t f = pattern_figures(s);
    EXPECT_EQ(!std::isnan(f.side_lobe), c.side_lobe) << c.height;
    if (c.side_lobe) {
      EXPECT_NEAR(f.side_lobe_bearing, 50, 1) << c.height;
    }
    pattern_signal_free(s);
  }
}

TEST(PatternFigures, NoSamplesNoFigures) {
  pattern_signal_t* s = pattern_signal_new();
  pattern_figures_t f = pattern_figures(s);
  for (double v : {f.bearing, f.level, f.beamwidth, f.front_to_back, f.front_to_rear, f.side_lobe})
    EXPECT_TRUE(std::isnan(v));
  pattern_signal_free(s);
}

// An asymmetric pattern: a main lobe at 30° with a shoulder, a side lobe and a back lobe.
double asymmetric(double a) {
  double main = -0.02 * std::pow(turn(a, 30), 2) + 2 * std::exp(-std::pow(turn(a, 45) / 8, 2));
  double side = -12 - 0.1 * std::pow(turn(a, 110), 2);
  double back = -20 - 0.01 * std::pow(turn(a, 220), 2);
  return std::max({main, side, back, -40.0});
}

TEST(PatternFigures, RotationMovesOnlyTheBearing) {
  for (int interp : {PATTERN_INTERP_LINEAR, PATTERN_INTERP_AKIMA}) {
    pattern_signal_t* base = sampled(asymmetric);
    pattern_signal_set_interp(base, interp);
    pattern_figures_t f0 = pattern_figures(base);
    ASSERT_FALSE(std::isnan(f0.side_lobe));
    struct {
      int rotate;  // rotation offset of the read-back
      int first;   // the samples themselves start this many samples later
      bool rev;
      double moved;  // expected bearing of the main lobe
    } cases[] = {
        {1, 0, false, f0.bearing - 1},    {90, 0, false, f0.bearing - 90},
        {-45, 0, false, f0.bearing + 45}, {365, 0, false, f0.bearing - 5},
        {0, 17, false, f0.bearing - 17},  {0, -100, false, f0.bearing + 100},
        {0, 0, true, -f0.bearing},        {20, 0, true, 20 - f0.bearing},
    };
    for (const auto& c : cases) {
      pattern_signal_t* s = sampled(asymmetric, 360, c.first);
      pattern_signal_set_interp(s, interp);
      pattern_signal_set_rotate(s, c.rotate);
      pattern_signal_set_rev(s, c.rev);
      pattern_figures_t f = pattern_figures(s);
      std::string what = std::to_string(interp) + " rotate " + std::to_string(c.rotate) +
                         " first " + std::to_string(c.first) + (c.rev ? " mirrored" : "");
      EXPECT_NEAR(turn(f.bearing, c.moved), 0, 1e-6) << what;
      EXPECT_NEAR(f.level, f0.level, 1e-9) << what;
      EXPECT_NEAR(f.beamwidth, f0.beamwidth, 1e-6) << what;
      EXPECT_NEAR(f.front_to_back, f0.front_to_back, 1e-6) << what;
      EXPECT_NEAR(f.front_to_rear, f0.front_to_rear, 1e-6) << what;
      EXPECT_NEAR(f.side_lobe, f0.side_lobe, 1e-6) << what;
      // The side lobe keeps its place relative to the main lobe, mirrored with the pattern.
      double side_off = turn(f0.side_lobe_bearing, f0.bearing);
      EXPECT_NEAR(turn(f.side_lobe_bearing, f.bearing), c.rev ? -side_off : side_off, 1e-6) << what;
      pattern_signal_free(s);
    }
    pattern_signal_free(base);
  }
}

TEST(PatternFigures, AveragingIsMeasuredAsDrawn) {
  // One sample 10 dB above the rest: a narrow beam, until the moving average spreads it over
  // eleven samples, less than 1 dB above the rest, and half power is never reached.
  pattern_signal_t* s = sampled([](double a) { return a == 90 ? 0.0 : -10.0; });
  pattern_figures_t spike = pattern_figures(s);
  EXPECT_NEAR(spike.bearing, 90, 1e-9);
  EXPECT_NEAR(spike.beamwidth, 0.6, 1e-6);
  pattern_signal_set_avg(s, 5);
  pattern_figures_t averaged = pattern_figures(s);
  EXPECT_NEAR(averaged.level, -10 + 10.0 / 11, 1e-9);
  EXPECT_TRUE(std::isnan(averaged.beamwidth));
  pattern_signal_free(s);
}

// The real files: their README lists the peak of each; the first two peak at sample 0.
// The Sinclair file's own header states its half-power width (H_WIDTH 15.5) and
// front-to-back ratio (FRONT_TO_BACK 22.2).
TEST(PatternFigures, RealPatternFiles) {
  struct {
    const char* file;
    double bearing, level, beamwidth, front_to_back;
  } cases[] = {
      {"generic_antenna.ant", 0, 0.0, nan_, nan_},
      {"sinclair_SV460-SF2SNM_0890.msi", 0, 15.0, 15.5, 22.2},
      {"anonymous_crlf.msi", nan_, 7.69, nan_, nan_},
  };
  for (const auto& c : cases) {
    std::string path = std::string(TEST_DATA_DIR "/patterns/") + c.file;
    pattern_import_t* im = pattern_import_new();
    ASSERT_EQ(pattern_import(im, path.c_str()), PATTERN_IMPORT_OK) << path;
    pattern_signal_t* s = pattern_import_get_signal(im);
    pattern_figures_t f = pattern_figures(s);
    if (!std::isnan(c.bearing)) {
      EXPECT_NEAR(turn(f.bearing, c.bearing), 0, 1e-9) << path;
    }
    EXPECT_NEAR(f.level, c.level, 1e-9) << path;
    if (!std::isnan(c.beamwidth)) {
      EXPECT_NEAR(f.beamwidth, c.beamwidth, 0.5) << path;
    }
    if (!std::isnan(c.front_to_back)) {
      EXPECT_NEAR(f.front_to_back, c.front_to_back, 0.2) << path;
    }
    // Smooth curves are measured as they are.
    EXPECT_EQ(f.smoothing, 1) << path;
    if (std::string(c.file) == "anonymous_crlf.msi") {
      // Within 0.41 dB all round: no half-power beam.
      EXPECT_TRUE(std::isnan(f.beamwidth));
      EXPECT_LT(f.front_to_back, 0.5);
    }
    pattern_import_free(im, true);
  }
}

// Turns measured from the simulator's cardioid with its level noise (see data/live/README.md):
// noise must neither end the beam at a dip nor make a bump of the main lobe a side lobe,
// with and without the window's averaging.
TEST(PatternFigures, NoisyLiveTurns) {
  const double beamwidth =
      2 * deg(std::acos((1.818181818 * std::pow(10.0, -3.0 / 20) - 1) / 0.818181818));
  struct {
    const char* file;
    double azimuth;
  } cases[] = {{"turn-seed1.tuvexp", 45},  {"turn-seed2.tuvexp", 90},  {"turn-seed3.tuvexp", 135},
               {"turn-seed4.tuvexp", 200}, {"turn-seed5.tuvexp", 270}, {"turn-seed6.tuvexp", 330}};
  for (const auto& c : cases) {
    std::string path = std::string(TEST_DATA_DIR "/live/") + c.file;
    pattern_import_t* im = pattern_import_new();
    ASSERT_EQ(pattern_import(im, path.c_str()), PATTERN_IMPORT_OK) << path;
    pattern_signal_t* s = pattern_import_get_signal(im);
    ASSERT_EQ(pattern_signal_count(s), 909);
    for (int avg : {0, 5}) {
      std::string what = std::string(c.file) + " avg " + std::to_string(avg);
      pattern_signal_set_avg(s, avg);
      pattern_figures_t f = pattern_figures(s);
      EXPECT_NEAR(turn(f.bearing, 30 - c.azimuth), 0, 20) << what;
      // What noise is left lifts the flat top a little, which narrows the beam by some
      // degrees; a noise dip ended it at half of this.
      EXPECT_NEAR(f.beamwidth, beamwidth, 12) << what;
      EXPECT_TRUE(std::isnan(f.side_lobe))
          << what << ": " << f.side_lobe << " dB at " << f.side_lobe_bearing;
      EXPECT_NEAR(f.front_to_back, 20, 2) << what;
      EXPECT_NEAR(f.noise, avg ? 0.1 : 0.4, 0.1) << what;
    }
    pattern_import_free(im, true);
  }
}

TEST(PatternFigures, ReadOutLine) {
  const struct {
    pattern_figures_t f;
    bool full_angle;
    const char* expected;
  } cases[] = {
      {{359.97, 0, 64.25, 350, 6, 18.24, 15.1, -12.34, 200},
       true,
       "Main lobe 0.0°  Beamwidth 64.3°  Side lobe -12.3 dB at 200.0°\n"
       "Front-to-back 18.2 dB  Front-to-rear 15.1 dB"},
      // No beamwidth and no side lobe, bearings from -180° to 180°.
      {{270, 0, nan_, 350, 6, 18.24, 15.1, nan_, nan_},
       false,
       "Main lobe -90.0°  Beamwidth -  Side lobe none\n"
       "Front-to-back 18.2 dB  Front-to-rear 15.1 dB"},
      // No main lobe: nothing to read out.
      {{nan_, 0, nan_, 350, 6, 18.24, 15.1, nan_, nan_}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    char* text = pattern_figures_format_readout(&c.f, c.full_angle);
    EXPECT_STREQ(text, c.expected);
    g_free(text);
  }
}

pattern_data_t* add(pattern_t* p, pattern_signal_t* s, const char* name, int freq) {
  pattern_data_t* d = pattern_data_new(s);
  pattern_data_set_name(d, name);
  pattern_data_set_freq(d, freq);
  pattern_add(p, d);
  return d;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

TEST(PatternFigures, CopiedTableHasEveryPattern) {
  pattern_t* p = pattern_new();
  add(p, sampled(cos_n(2, true)), "Yagi\tnew", 94100);
  pattern_hide(p, add(p, sampled([](double) { return -3.0; }), "Whip", 0), true);
  add(p, pattern_signal_new(), "Empty", 0);
  char* table = pattern_figures_table(p);
  std::vector<std::string> lines = split(table, '\n');
  g_free(table);
  ASSERT_EQ(lines.size(), 5u);  // header, three patterns, and the final newline
  EXPECT_EQ(lines[4], "");
  std::vector<std::string> header = split(lines[0], '\t');
  ASSERT_EQ(header.size(), 11u);
  EXPECT_EQ(header[4], "Main lobe (°)");
  std::vector<std::string> yagi = split(lines[1], '\t');
  ASSERT_EQ(yagi.size(), 11u);  // the tab in the name does not split the row
  EXPECT_EQ(yagi[1], "Yagi new");
  EXPECT_EQ(yagi[2], "94100");
  EXPECT_EQ(yagi[4], "0.0");
  EXPECT_EQ(yagi[6], "65.4");  // cos² front lobe: 2·acos(10^(-3/40))
  EXPECT_EQ(yagi[9], "-");
  std::vector<std::string> whip = split(lines[2], '\t');
  EXPECT_EQ(whip[1], "Whip");  // hidden patterns are in the table too
  EXPECT_EQ(whip[6], "-");
  std::vector<std::string> empty = split(lines[3], '\t');
  ASSERT_EQ(empty.size(), 11u);
  EXPECT_EQ(empty[3], "0");
  EXPECT_EQ(empty[4], "-");
  pattern_free(p);
}

std::string rows(int format, pattern_data_t* a, pattern_data_t* b) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  pattern_figures_write_begin(out, format);
  pattern_figures_write_row(out, format, true, "dir/a,b.lobp", 1, a);
  pattern_figures_write_row(out, format, false, "dir/a,b.lobp", 2, b);
  pattern_figures_write_end(out, format);
  fclose(out);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

TEST(PatternFigures, CsvAndJsonRows) {
  pattern_t* p = pattern_new();
  pattern_data_t* a = add(p, sampled(cos_n(2, true)), "Yagi \"5 el\"", 94100);
  pattern_data_t* b = add(p, sampled([](double) { return -3.0; }), "Whip", 0);
  EXPECT_EQ(rows(PATTERN_FIGURES_CSV, a, b),
            "file,index,name,frequency_khz,samples,main_lobe_deg,level_db,beamwidth_deg,"
            "front_to_back_db,front_to_rear_db,side_lobe_db,side_lobe_deg\n"
            "\"dir/a,b.lobp\",1,\"Yagi \"\"5 el\"\"\",94100,360,0.00,0.00,65.42,40.00,40.00,,\n"
            "\"dir/a,b.lobp\",2,Whip,0,360,0.00,-3.00,,0.00,0.00,,\n");
  EXPECT_EQ(rows(PATTERN_FIGURES_JSON, a, b),
            "[\n"
            "  { \"file\": \"dir/a,b.lobp\", \"index\": 1, \"name\": \"Yagi \\\"5 el\\\"\", "
            "\"frequency\": 94100, \"samples\": 360, \"main_lobe\": 0.00, \"level\": 0.00, "
            "\"beamwidth\": 65.42, \"front_to_back\": 40.00, \"front_to_rear\": 40.00, "
            "\"side_lobe\": null, \"side_lobe_bearing\": null },\n"
            "  { \"file\": \"dir/a,b.lobp\", \"index\": 2, \"name\": \"Whip\", \"frequency\": 0, "
            "\"samples\": 360, \"main_lobe\": 0.00, \"level\": -3.00, \"beamwidth\": null, "
            "\"front_to_back\": 0.00, \"front_to_rear\": 0.00, \"side_lobe\": null, "
            "\"side_lobe_bearing\": null }\n"
            "]\n");
  pattern_free(p);
}

}  // namespace
