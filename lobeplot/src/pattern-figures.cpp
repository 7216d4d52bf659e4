#include "pattern-figures.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pattern-data.h"

namespace {

const double kNaN = std::nan("");
// Levels closer than this are equal.
constexpr double kFlat = 1e-9;

// The drawn curve: positions are display positions in samples (any real number, one turn
// every count), read through the signal's interpolation as the plot reads them.
struct curve_t {
  pattern_signal_t* s;
  int count;
  int steps;  // grid points per sample, the plot's
  int n;      // grid points per turn

  double at(double pos) const {
    double w = std::fmod(pos, count);
    if (w < 0) w += count;
    double whole = std::floor(w);
    int i = static_cast<int>(whole);
    double f = w - whole;
    if (i >= count || !(f < 1.0)) {  // rounding at the very end of the turn
      i = 0;
      f = 0;
    }
    return pattern_signal_get_sample_interp(s, i, f);
  }
  double pos(long k) const { return static_cast<double>(k) / steps; }
  double bearing(double p) const {
    double b = std::fmod(p * 360.0 / count, 360.0);
    if (b < 0) b += 360.0;
    return b >= 360.0 ? 0.0 : b;
  }
};

// Wraps a grid index into one turn.
int wrap(long k, int n) {
  long r = k % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

// The highest point of the curve in [lo, hi] near the grid point at pos with value v:
// golden-section search, kept only where it beats the grid point (a linear curve peaks
// exactly on a sample, which is a grid point).
double refine_max(const curve_t& c, double lo, double hi, double* pos, double v) {
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = lo, b = hi;
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double f1 = c.at(x1), f2 = c.at(x2);
  for (int it = 0; it < 48 && b - a > 1e-9; it++) {
    if (f1 < f2) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + g * (b - a);
      f2 = c.at(x2);
    } else {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - g * (b - a);
      f1 = c.at(x1);
    }
  }
  double x = (a + b) / 2, f = c.at(x);
  if (f > v) {
    *pos = x;
    return f;
  }
  return v;
}

// Where the curve passes the level t between a position at or above it and one below it.
double crossing(const curve_t& c, double above, double below, double t) {
  for (int it = 0; it < 48; it++) {
    double mid = (above + below) / 2;
    if (c.at(mid) >= t)
      above = mid;
    else
      below = mid;
  }
  return (above + below) / 2;
}

// Grid steps from the main lobe to its null in one direction: the lowest point passed
// before the curve rises again by more than the lobe rise. Returns n when it never does.
int null_offset(const std::vector<double>& v, int top, int dir, double rise) {
  int n = static_cast<int>(v.size());
  double low = v[top];
  int at = 0;
  for (int m = 1; m < n; m++) {
    double x = v[wrap(top + static_cast<long>(dir) * m, n)];
    if (x < low) {
      low = x;
      at = m;
    } else if (x > low + rise) {
      return at;
    }
  }
  return n;
}

// The curve's drawn samples, as the plot reads them (rotation, mirroring, averaging).
std::vector<double> shown_samples(const pattern_signal_t* s) {
  int count = pattern_signal_count(s);
  std::vector<double> x(count);
  for (int i = 0; i < count; i++) x[i] = pattern_signal_get_sample(s, i);
  return x;
}

// Fewer second differences than this tell nothing about the noise.
constexpr int kNoiseMinPoints = 16;

// The level noise of samples: the median of the absolute second differences, which a
// lobe or a null changes at a few samples only, scaled to a standard deviation (white noise
// of deviation σ gives second differences of deviation σ·√6, whose median magnitude is
// 0.6745 of that). A closed turn wraps around.
double noise_of(const std::vector<double>& x, bool closed) {
  int count = static_cast<int>(x.size());
  std::vector<double> d;
  d.reserve(x.size());
  for (int i = closed ? 0 : 1; i < (closed ? count : count - 1); i++) {
    double a = x[(i + count - 1) % count], b = x[i], c = x[(i + 1) % count];
    if (!std::isnan(a) && !std::isnan(b) && !std::isnan(c)) d.push_back(std::fabs(a - 2 * b + c));
  }
  if (static_cast<int>(d.size()) < kNoiseMinPoints) return 0;
  auto mid = d.begin() + static_cast<long>(d.size() / 2);
  std::nth_element(d.begin(), mid, d.end());
  return *mid / (0.6745 * std::sqrt(6.0));
}

// A copy of the shown samples averaged over 2·half + 1 of them, gaps left out; a closed
// turn wraps around, an open one averages what it has at its ends.
pattern_signal_t* smoothed_copy(const pattern_signal_t* s, const std::vector<double>& x, int half) {
  int count = static_cast<int>(x.size());
  bool closed = pattern_signal_get_finished(s);
  pattern_signal_t* copy = pattern_signal_new();
  pattern_signal_set_interp(copy, pattern_signal_get_interp(s));
  double sum = 0;
  int n = 0;
  auto take = [&](int i, int sign) {
    if (!closed && (i < 0 || i >= count)) return;
    double v = x[((i % count) + count) % count];
    if (std::isnan(v)) return;
    sum += sign * v;
    n += sign;
  };
  for (int i = -half; i <= half; i++) take(i, 1);
  for (int i = 0; i < count; i++) {
    pattern_signal_push(copy, n > 0 && !std::isnan(x[i]) ? sum / n : kNaN);
    take(i - half, -1);
    take(i + half + 1, 1);
  }
  if (closed) pattern_signal_set_finished(copy);
  return copy;
}

pattern_figures_t measure(pattern_signal_t* s, double rise) {
  pattern_figures_t f = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  int count = pattern_signal_count(s);
  if (count == 0) return f;
  curve_t c{s, count, pattern_signal_interp(s), 0};
  c.n = count * c.steps;
  int n = c.n;

  // The curve at the plot's points.
  std::vector<double> v(n);
  for (int k = 0; k < n; k++)
    v[k] = pattern_signal_get_sample_interp(s, k / c.steps,
                                            static_cast<double>(k % c.steps) / c.steps);

  int top = -1;
  for (int k = 0; k < n; k++)
    if (!std::isnan(v[k]) && (top < 0 || v[k] > v[top] + kFlat)) top = k;
  if (top < 0 || !std::isfinite(v[top])) return f;
  double h = 1.0 / c.steps;
  double peak_pos = c.pos(top);
  double level = v[top];
  // A flat top (levels measured in whole steps have them) points at its middle.
  int before = 0, after = 0;
  while (before < n && v[wrap(top - before - 1, n)] >= level - kFlat) before++;
  while (after < n && v[wrap(top + after + 1, n)] >= level - kFlat) after++;
  if (before + after + 1 >= n)
    before = after = 0;  // the same all round: the front is as good as any
  if (before + after == 0)
    level = refine_max(c, peak_pos - h, peak_pos + h, &peak_pos, level);
  else
    peak_pos = c.pos(top - before) + (before + after) * h / 2;
  f.bearing = c.bearing(peak_pos);
  f.level = level;

  // Half-power crossings, each looked for within half a turn of the main lobe.
  double t = level - 3.0;
  int half = n / 2;
  double left = kNaN, right = kNaN;
  for (int m = 1; m <= half; m++) {
    if (v[wrap(top + m, n)] < t) {
      right = crossing(c, c.pos(top + m - 1), c.pos(top + m), t);
      break;
    }
  }
  for (int m = 1; m <= half; m++) {
    if (v[wrap(top - m, n)] < t) {
      left = crossing(c, c.pos(top - m + 1), c.pos(top - m), t);
      break;
    }
  }
  if (!std::isnan(left)) f.beam_left = c.bearing(left);
  if (!std::isnan(right)) f.beam_right = c.bearing(right);
  if (!std::isnan(left) && !std::isnan(right)) f.beamwidth = (right - left) * 360.0 / count;

  // Behind: straight opposite, and the strongest within 60° of it.
  f.front_to_back = level - c.at(peak_pos + count / 2.0);
  double lo = peak_pos + count / 3.0, hi = peak_pos + 2.0 * count / 3.0;
  double rear_pos = lo, rear = c.at(lo);
  if (c.at(hi) > rear) {
    rear = c.at(hi);
    rear_pos = hi;
  }
  for (long k = static_cast<long>(std::ceil(lo * c.steps)); c.pos(k) < hi; k++) {
    double x = v[wrap(k, n)];
    if (x > rear) {
      rear = x;
      rear_pos = c.pos(k);
    }
  }
  rear = refine_max(c, std::max(lo, rear_pos - h), std::min(hi, rear_pos + h), &rear_pos, rear);
  f.front_to_rear = level - rear;

  // Side lobes lie between the nulls either side of the main lobe.
  int rnull = null_offset(v, top, +1, rise), lnull = null_offset(v, top, -1, rise);
  if (rnull + lnull <= n - 2) {
    double floor_level = std::max(v[wrap(top + rnull, n)], v[wrap(top - lnull, n)]);
    int best = -1;
    for (int m = rnull + 1; m < n - lnull; m++) {
      int k = wrap(top + m, n);
      if (best < 0 || v[k] > v[best]) best = k;
    }
    if (best >= 0 && v[best] > floor_level + rise) {
      double side_pos = c.pos(best);
      double side = refine_max(c, side_pos - h, side_pos + h, &side_pos, v[best]);
      f.side_lobe = side - level;
      f.side_lobe_bearing = c.bearing(side_pos);
    }
  }
  return f;
}

}  // namespace

pattern_figures_t pattern_figures(pattern_signal_t* s) {
  g_assert(s != NULL);
  std::vector<double> x = shown_samples(s);
  double noise = noise_of(x, pattern_signal_get_finished(s));
  if (noise <= pattern_figures_noisy) {
    pattern_figures_t f = measure(s, std::max(pattern_figures_lobe_rise, 4 * noise));
    f.noise = noise;
    f.smoothing = 1;
    return f;
  }
  // Noise would make a dip of the main lobe its null, a bump of it a side lobe: the figures
  // are measured on a copy averaged over enough samples to bring the noise down to about
  // pattern_figures_quiet, but never over more than 10° of the turn.
  double ratio = noise / pattern_figures_quiet;
  int width = static_cast<int>(std::ceil(ratio * ratio));
  int half = std::min(width / 2, std::max(1, static_cast<int>(x.size()) / 72));
  pattern_signal_t* copy = smoothed_copy(s, x, half);
  double left = noise / std::sqrt(2.0 * half + 1);
  pattern_figures_t f = measure(copy, std::max(pattern_figures_lobe_rise, 4 * left));
  pattern_signal_free(copy);
  f.noise = noise;
  f.smoothing = 2 * half + 1;
  return f;
}

/* Texts */

namespace {

// A number rounded to the given decimals, in the C locale, never "-0.0".
std::string number(double v, int decimals) {
  double scale = std::pow(10.0, decimals);
  double r = std::round(v * scale) / scale;
  if (r == 0) r = 0;
  char format[8], buffer[G_ASCII_DTOSTR_BUF_SIZE];
  g_snprintf(format, sizeof format, "%%.%df", decimals);
  return g_ascii_formatd(buffer, sizeof buffer, format, r);
}

// A bearing rounded as shown: 359.97 reads 0.0, and -180..180 when full_angle is false.
std::string bearing_text(double b, int decimals, bool full_angle) {
  double scale = std::pow(10.0, decimals);
  double r = std::round(b * scale) / scale;
  if (r >= 360.0) r -= 360.0;
  if (!full_angle && r > 180.0) r -= 360.0;
  return number(r, decimals);
}

// Names come from files; a line or a cell of a table must stay one.
std::string one_line(const char* text) {
  char* valid = g_utf8_make_valid(text, -1);
  std::string s = valid;
  g_free(valid);
  for (char& ch : s)
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  return s;
}

}  // namespace

char* pattern_figures_format_readout(const pattern_figures_t* f, bool full_angle) {
  g_assert(f != NULL);
  if (std::isnan(f->bearing)) return g_strdup("");
  std::string s = "Main lobe " + bearing_text(f->bearing, 1, full_angle) + "°";
  s += "  Beamwidth ";
  s += std::isnan(f->beamwidth) ? "-" : number(f->beamwidth, 1) + "°";
  s += "  Side lobe ";
  if (std::isnan(f->side_lobe))
    s += "none";
  else
    s += number(f->side_lobe, 1) + " dB at " + bearing_text(f->side_lobe_bearing, 1, full_angle) +
         "°";
  s += "\nFront-to-back " + number(f->front_to_back, 1) + " dB";
  s += "  Front-to-rear " + number(f->front_to_rear, 1) + " dB";
  return g_strdup(s.c_str());
}

char* pattern_figures_table(pattern_t* p) {
  g_assert(p != NULL);
  bool full_angle = pattern_get_full_angle(p);
  std::string out =
      "#\tName\tFrequency (kHz)\tSamples\tMain lobe (°)\tLevel (dB)\tBeamwidth (°)\tF/B (dB)"
      "\tF/R (dB)\tSide lobe (dB)\tSide lobe (°)\n";
  auto cell = [](double v, const std::string& text) { return std::isnan(v) ? "-" : text; };
  int row = 0;
  for (pattern_data_t* data : pattern_get_all(p)) {
    if (!data) continue;
    pattern_signal_t* s = pattern_data_get_signal(data);
    pattern_figures_t f = pattern_figures(s);
    out += std::to_string(++row) + "\t" + one_line(pattern_data_get_name(data)) + "\t" +
           std::to_string(pattern_data_get_freq(data)) + "\t" +
           std::to_string(pattern_signal_count(s));
    for (auto [v, text] : {std::pair{f.bearing, bearing_text(f.bearing, 1, full_angle)},
                           {f.level, number(f.level, 1)},
                           {f.beamwidth, number(f.beamwidth, 1)},
                           {f.front_to_back, number(f.front_to_back, 1)},
                           {f.front_to_rear, number(f.front_to_rear, 1)},
                           {f.side_lobe, number(f.side_lobe, 1)},
                           {f.side_lobe_bearing, bearing_text(f.side_lobe_bearing, 1, full_angle)}})
      out += "\t" + cell(v, text);
    out += "\n";
  }
  return g_strdup(out.c_str());
}

/* Command-line rows */

namespace {

const char* const csv_header =
    "file,index,name,frequency_khz,samples,main_lobe_deg,level_db,beamwidth_deg,"
    "front_to_back_db,front_to_rear_db,side_lobe_db,side_lobe_deg\n";

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char ch : text) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + "\"";
}

std::string valid_utf8(const char* text) {
  char* valid = g_utf8_make_valid(text, -1);
  std::string s = valid;
  g_free(valid);
  return s;
}

}  // namespace

void pattern_figures_write_begin(FILE* out, int format) {
  fputs(format == PATTERN_FIGURES_JSON ? "[" : csv_header, out);
}

void pattern_figures_write_row(FILE* out, int format, bool first, const char* source, int index,
                               pattern_data_t* data) {
  g_assert(data != NULL);
  pattern_signal_t* s = pattern_data_get_signal(data);
  pattern_figures_t f = pattern_figures(s);
  struct {
    const char* key;
    double value;
    bool bearing;
  } figures[] = {
      {"main_lobe", f.bearing, true},
      {"level", f.level, false},
      {"beamwidth", f.beamwidth, false},
      {"front_to_back", f.front_to_back, false},
      {"front_to_rear", f.front_to_rear, false},
      {"side_lobe", f.side_lobe, false},
      {"side_lobe_bearing", f.side_lobe_bearing, true},
  };
  auto text = [](double v, bool bearing) {
    return bearing ? bearing_text(v, 2, true) : number(v, 2);
  };

  if (format == PATTERN_FIGURES_JSON) {
    json_object* obj = json_object_new_object();
    json_object_object_add(obj, "file", json_object_new_string(valid_utf8(source).c_str()));
    json_object_object_add(obj, "index", json_object_new_int(index));
    json_object_object_add(obj, "name",
                           json_object_new_string(valid_utf8(pattern_data_get_name(data)).c_str()));
    json_object_object_add(obj, "frequency", json_object_new_int(pattern_data_get_freq(data)));
    json_object_object_add(obj, "samples", json_object_new_int(pattern_signal_count(s)));
    for (const auto& x : figures) {
      json_object* value = nullptr;
      if (!std::isnan(x.value)) {
        std::string t = text(x.value, x.bearing);
        value = json_object_new_double_s(g_ascii_strtod(t.c_str(), nullptr), t.c_str());
      }
      json_object_object_add(obj, x.key, value);
    }
    fprintf(out, "%s\n  %s", first ? "" : ",",
            json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED |
                                                    JSON_C_TO_STRING_NOSLASHESCAPE));
    json_object_put(obj);
    return;
  }

  std::string row = csv_field(valid_utf8(source)) + "," + std::to_string(index) + "," +
                    csv_field(valid_utf8(pattern_data_get_name(data))) + "," +
                    std::to_string(pattern_data_get_freq(data)) + "," +
                    std::to_string(pattern_signal_count(s));
  for (const auto& x : figures) {
    row += ",";
    if (!std::isnan(x.value)) row += text(x.value, x.bearing);
  }
  fprintf(out, "%s\n", row.c_str());
}

void pattern_figures_write_end(FILE* out, int format) {
  if (format == PATTERN_FIGURES_JSON) fputs("\n]\n", out);
}
