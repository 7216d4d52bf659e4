#include "scan-draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tuner-scan.h"
#include "ui-signal.h"

namespace {

constexpr double color_steps[] = {0.0, 0.05, 0.35, 0.6, 0.9, 1.0};
constexpr unsigned color_data[] = {0xff0080, 0xff0000, 0xd0d000, 0x00e000, 0x4080e0, 0x0030e0};

// Labels on the scale are at least this far apart (pixels).
constexpr double LABEL_GAP = 13;
// Coordinates handed to cairo stay well inside its fixed-point range.
constexpr double COORD_LIMIT = 1e5;

struct geometry_t {
  int width, height;
  double pw, ph;
  int columns;  // pixel columns of the plot
  double low, high;
};

double level_y(const geometry_t& g, double v) {
  return SCAN_TOP + g.ph - (v - g.low) * g.ph / (g.high - g.low);
}

double point_x(const geometry_t& g, int i, int n) { return SCAN_LEFT + i * g.pw / (n - 1); }

double clamp_coord(double v) { return std::clamp(v, -COORD_LIMIT, COORD_LIMIT); }

void set_white(cairo_t* cr, double alpha) { cairo_set_source_rgba(cr, 1, 1, 1, alpha); }

// An integer value of the scale as "%3d" would print it, for any size.
void scale_text(double v, char* text, size_t size) { snprintf(text, size, "%3.0f", v + 0.0); }

// Cached for the plot's size (main loop only): the gradient painted over the
// whole area, and a scratch coverage mask kept clear between uses.
struct surfaces_t {
  int width = 0, height = 0;
  cairo_surface_t* gradient = nullptr;
  cairo_surface_t* mask = nullptr;
} cache;

// False when the surfaces cannot be had (a size beyond cairo's limits).
bool prepare_surfaces(const geometry_t& g) {
  auto ok = [] {
    return cairo_surface_status(cache.gradient) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(cache.mask) == CAIRO_STATUS_SUCCESS;
  };
  if (cache.width == g.width && cache.height == g.height && cache.gradient) return ok();
  if (cache.gradient) cairo_surface_destroy(cache.gradient);
  if (cache.mask) cairo_surface_destroy(cache.mask);
  cache.width = g.width;
  cache.height = g.height;
  cache.gradient = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.width, g.height);
  cache.mask = cairo_image_surface_create(CAIRO_FORMAT_A8, g.width, g.height);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, g.ph);
  for (size_t i = 0; i < G_N_ELEMENTS(color_steps); i++) {
    unsigned c = color_data[i];
    cairo_pattern_add_color_stop_rgb(gradient, color_steps[i], ((c >> 16) & 0xff) / 255.0,
                                     ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
  }
  cairo_t* cr = cairo_create(cache.gradient);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_pattern_destroy(gradient);
  return ok();
}

// The parameter t of a step's curve at the fraction u of its width. The
// curve's control points lie at the step's middle, so its x runs as
// 1.5 t (1 - t) + t^3, which rises steadily from 0 to 1.
double step_t(double u) {
  double t = u;
  for (int k = 0; k < 3; k++) {
    double f = t * (1.5 - 1.5 * t + t * t) - u;
    t -= f / (1.5 - 3 * t + 3 * t * t);
  }
  return std::clamp(t, 0.0, 1.0);
}

// A scan's spectrum sampled per pixel column: each step from one point to
// the next is a cubic curve with horizontal tangents at both points, so its
// y follows 3t^2 - 2t^3 of the curve's parameter. Columns holding points
// keep their highest one, so a scan with more points than columns loses no
// peak. Every loop is bounded by the columns or by the points.
struct profile_t {
  std::vector<double> centre;  // y at each column's centre, or its highest point
  std::vector<double> edge;    // y at each column's left edge, and the right end
  std::vector<double> lo, hi;  // the points' extent in each column
};

// Where each column's centre and left edge fall on the steps of a scan of n
// points: the step's index and the curve's rise 3t^2 - 2t^3 there. The same
// for every scan of the plot, which all have the data's point count.
struct sampling_t {
  int n = 0;
  std::vector<std::pair<int, double>> centre, edge;
};

sampling_t sample_steps(const geometry_t& g, int n) {
  sampling_t sm;
  sm.n = n;
  auto at = [&](double x) {
    double u = (x - SCAN_LEFT) * (n - 1) / g.pw;
    if (u <= 0) return std::make_pair(0, 0.0);
    if (u >= n - 1) return std::make_pair(n - 2, 1.0);
    int i = std::min((int)u, n - 2);
    double t = step_t(u - i);
    return std::make_pair(i, t * t * (3 - 2 * t));
  };
  sm.centre.resize(g.columns);
  sm.edge.resize(g.columns + 1);
  for (int c = 0; c < g.columns; c++) {
    sm.centre[c] = at(SCAN_LEFT + c + 0.5);
    sm.edge[c] = at(SCAN_LEFT + c);
  }
  sm.edge[g.columns] = {n - 2, 1.0};
  return sm;
}

profile_t spectrum_profile(const geometry_t& g, const sampling_t& sm, const tuner_scan_t* scan) {
  const int n = std::min(scan->count, sm.n), columns = g.columns;
  std::vector<double> ys(sm.n);
  for (int i = 0; i < sm.n; i++) {
    float level = scan->points[std::min(i, n - 1)].level;
    ys[i] = level_y(g, std::clamp<double>(signal_level(level), g.low, g.high));
  }
  auto curve = [&](const std::pair<int, double>& at) {
    return ys[at.first] + (ys[at.first + 1] - ys[at.first]) * at.second;
  };

  profile_t p;
  p.centre.resize(columns);
  p.edge.resize(columns + 1);
  p.lo.assign(columns, INFINITY);
  p.hi.assign(columns, -INFINITY);
  for (int c = 0; c < columns; c++) {
    p.centre[c] = curve(sm.centre[c]);
    p.edge[c] = curve(sm.edge[c]);
  }
  p.edge[columns] = curve(sm.edge[columns]);
  for (int i = 0; i < sm.n; i++) {
    int c = std::clamp((int)std::floor(point_x(g, i, sm.n)) - SCAN_LEFT, 0, columns - 1);
    p.lo[c] = std::min(p.lo[c], ys[i]);
    p.hi[c] = std::max(p.hi[c], ys[i]);
    p.centre[c] = std::min(p.centre[c], ys[i]);
  }
  return p;
}

// Coverage of pixel row r by the span [a, b).
double row_coverage(int r, double a, double b) {
  return std::clamp(std::min<double>(r + 1, b) - std::max<double>(r, a), 0.0, 1.0);
}

unsigned char to_byte(double coverage) { return (unsigned char)(coverage * 255 + 0.5); }

// Writes each column's coverage into the scratch mask (column(c, pixels,
// stride) with pixels at row 0 of column c) and composites the source
// through it over rows first..bottom of the plot; the mask is left clear.
template <typename F>
void composite_columns(cairo_t* cr, const geometry_t& g, int first, int bottom, F column) {
  first = std::max(first, 0);
  bottom = std::min(bottom, g.height);
  if (first >= bottom) return;
  cairo_surface_flush(cache.mask);
  unsigned char* mask = cairo_image_surface_get_data(cache.mask);
  const int stride = cairo_image_surface_get_stride(cache.mask);
  for (int c = 0; c < g.columns; c++) column(c, mask + SCAN_LEFT + c, stride);
  cairo_surface_mark_dirty(cache.mask);

  cairo_save(cr);
  cairo_rectangle(cr, SCAN_LEFT, first, g.columns, bottom - first);
  cairo_clip(cr);
  cairo_mask_surface(cr, cache.mask, 0, 0);
  cairo_restore(cr);

  for (int r = first; r < bottom; r++) memset(mask + r * stride + SCAN_LEFT, 0, g.columns);
  cairo_surface_mark_dirty(cache.mask);
}

int top_row(const std::vector<double>& ys) {
  double top = INFINITY;
  for (double y : ys) top = std::min(top, y);
  return (int)std::floor(top);
}

// The current spectrum over the translucent peak-hold spectrum, both filled
// with the level gradient down to the bottom. They share the gradient, so
// one coverage draws both: the data's, plus 0.45 of the peak's where the
// data leaves room.
void draw_spectra(cairo_t* cr, const geometry_t& g, const sampling_t& sm, const tuner_scan_t* data,
                  const tuner_scan_t* peak) {
  const profile_t d = spectrum_profile(g, sm, data);
  profile_t p;
  if (peak) p = spectrum_profile(g, sm, peak);
  const double weight = peak ? 0.45 : 0;
  const int bottom = (int)(g.ph + SCAN_TOP);
  int first = top_row(d.centre);
  if (peak) first = std::min(first, top_row(p.centre));
  cairo_set_source_surface(cr, cache.gradient, 0, 0);
  composite_columns(cr, g, first, bottom, [&](int c, unsigned char* px, int stride) {
    const double td = d.centre[c], tp = peak ? p.centre[c] : td;
    auto exact = [&](int r) {
      double cd = row_coverage(r, td, bottom);
      return to_byte(cd + (1 - cd) * weight * row_coverage(r, tp, bottom));
    };
    // Rows from the higher top to the lower one, then full rows.
    const int ra = (int)std::floor(std::min(td, tp)), rb = (int)std::floor(std::max(td, tp));
    const unsigned char between = to_byte(tp < td ? weight : 1);
    int r = ra;
    if (r < std::min(rb, bottom)) px[r++ * stride] = exact(ra);
    for (; r < std::min(rb, bottom); r++) px[r * stride] = between;
    if (rb < bottom) px[rb * stride] = exact(rb);
    for (r = rb + 1; r < bottom; r++) px[r * stride] = 255;
  });
}

// The hold's outline: per column, the curve's extent across it, one pixel
// thick; then the closing lines down the sides and along the bottom.
void draw_hold(cairo_t* cr, const geometry_t& g, const sampling_t& sm, const tuner_scan_t* hold) {
  const profile_t h = spectrum_profile(g, sm, hold);
  std::vector<double> lo(g.columns), hi(g.columns);
  int last = 0;
  for (int c = 0; c < g.columns; c++) {
    lo[c] = std::min({h.edge[c], h.edge[c + 1], h.lo[c]}) - 0.5;
    hi[c] = std::max({h.edge[c], h.edge[c + 1], h.hi[c]}) + 0.5;
    last = std::max(last, (int)std::ceil(hi[c]));
  }
  set_white(cr, 0.95);
  composite_columns(cr, g, top_row(lo), last, [&](int c, unsigned char* px, int stride) {
    const int r0 = std::max(0, (int)std::floor(lo[c]));
    const int r1 = std::min(g.height, (int)std::ceil(hi[c]));
    for (int r = r0; r < r1; r++) px[r * stride] = to_byte(row_coverage(r, lo[c], hi[c]));
  });

  cairo_move_to(cr, SCAN_LEFT, h.edge[0]);
  cairo_line_to(cr, SCAN_LEFT, g.ph + SCAN_TOP);
  cairo_line_to(cr, g.pw + SCAN_LEFT, g.ph + SCAN_TOP);
  cairo_line_to(cr, g.pw + SCAN_LEFT, h.edge[g.columns]);
  cairo_stroke(cr);
}

// Dashed lines of one pixel, one on and one off from their start, white at
// half alpha, filled through a repeating two-pixel pattern (as a 1-on 1-off
// dash stroked without antialiasing would be).
cairo_pattern_t* dash_pattern(bool vertical, double origin) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vertical ? 1 : 2, vertical ? 2 : 1);
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  px[0] = 0x80808080u;  // white at alpha 0.5, premultiplied
  px[vertical ? stride : 1] = 0;
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
  cairo_surface_destroy(s);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, vertical ? 0 : -origin, vertical ? -origin : 0);
  cairo_pattern_set_matrix(pattern, &m);
  return pattern;
}

// The pixel row or column an unantialiased one-pixel line at v falls on.
double pixel_of(double v) { return std::ceil(v) - 1; }

// The horizontal grid with the scale's labels. Only the labelled steps are
// visited: their count is bounded by the plot's height, whatever the range.
void draw_grid(cairo_t* cr, const geometry_t& g, scan_plot_out_t* out) {
  if (g.height <= SCAN_TOP + SCAN_BOTTOM) return;
  const double top = std::ceil(g.high), bottom = std::floor(g.low);
  const double units = std::floor(top - bottom);
  if (!(units >= 1) || !std::isfinite(units)) return;
  const double d = g.ph / units;
  // A step is labelled when it lies more than LABEL_GAP below the last
  // labelled one: every k-th step.
  const double k = std::floor(LABEL_GAP / d) + 1;

  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_size(cr, 12);
  cairo_pattern_t* dashes = dash_pattern(false, 32);
  for (double j = 0;; j += k) {
    const double y = 8.5 + j * d;
    if (y > g.height - SCAN_BOTTOM) break;
    set_white(cr, 1);
    cairo_move_to(cr, 27, y);
    cairo_line_to(cr, 32, y);
    cairo_stroke(cr);

    cairo_rectangle(cr, 32, pixel_of(y), g.pw + SCAN_LEFT - 32, 1);
    cairo_set_source(cr, dashes);
    cairo_fill(cr);

    char text[64];
    scale_text(top - j, text, sizeof(text));
    if (out) out->scale.emplace_back(y, top - j);
    set_white(cr, 1);
    cairo_move_to(cr, strlen(text) > 3 ? -1 : 0, std::round(y + 5));
    cairo_show_text(cr, text);
  }
  cairo_pattern_destroy(dashes);
  cairo_restore(cr);
}

struct marks_state_t {
  std::vector<std::pair<double, double>>& labels;
  std::vector<std::pair<double, double>> lines;  // (column, length) of the dashed lines
};

bool label_free(const std::vector<std::pair<double, double>>& labels, double left, double right) {
  for (const auto& [a, b] : labels)
    if (left <= b && right >= a) return false;
  return true;
}

double mark_x(const geometry_t& g, const tuner_scan_t* data, int freq) {
  const int first = data->points[0].freq, last = data->points[data->count - 1].freq;
  const double span = (double)last - first;
  return span > 0 ? SCAN_LEFT + g.pw * ((double)freq - first) / span : SCAN_LEFT;
}

// An ordinary mark: its label where it overlaps no other, and its dashed
// line, 4 pixels longer under a label.
void place_mark(cairo_t* cr, const geometry_t& g, const tuner_scan_t* data, int freq,
                marks_state_t& state) {
  const double x = mark_x(g, data, freq);
  // Marks come in ascending order: one under the last label cannot have its
  // own, which keeps crowded marks cheap.
  bool labelled = state.labels.empty() || x > state.labels.back().second;
  char text[32];
  double left = 0, right = 0;
  if (labelled) {
    scan_freq_text(freq, text, sizeof(text));
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    left = x - (e.width / 2 + e.x_bearing);
    right = x + (e.width / 2 + e.x_bearing);
    labelled = label_free(state.labels, left, right);
  }
  if (labelled) {
    cairo_move_to(cr, std::round(left), g.ph + 22);
    cairo_show_text(cr, text);
    state.labels.emplace_back(left - 2, right + 2);
  }

  // A line on a column already drawn would only repeat it.
  const double column = pixel_of(x), length = g.ph + (labelled ? 4 : 0);
  if (!state.lines.empty() && state.lines.back().first == column) {
    state.lines.back().second = std::max(state.lines.back().second, length);
    return;
  }
  state.lines.emplace_back(column, length);
}

void draw_marks(cairo_t* cr, const geometry_t& g, const scan_plot_t& plot, marks_state_t& state) {
  const tuner_scan_t* data = plot.data;
  const int first = data->points[0].freq, last = data->points[data->count - 1].freq;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_size(cr, 12);
  set_white(cr, 1);
  for (const GList* l = plot.marks; l; l = l->next) {
    int freq = GPOINTER_TO_INT(l->data);
    if (freq > last) break;  // ascending
    if (freq >= first) place_mark(cr, g, data, freq, state);
  }
  cairo_new_path(cr);
  for (const auto& [column, length] : state.lines) cairo_rectangle(cr, column, SCAN_TOP, 1, length);
  cairo_pattern_t* dashes = dash_pattern(true, SCAN_TOP);
  cairo_set_source(cr, dashes);
  cairo_fill(cr);
  cairo_pattern_destroy(dashes);

  // The tuned frequency: solid, three pixels wide, no label.
  if (plot.show_tuned && plot.tuned >= first && plot.tuned <= last) {
    const double x = mark_x(g, data, plot.tuned);
    cairo_rectangle(cr, std::ceil(x - 2), SCAN_TOP, 3, g.ph);
    set_white(cr, 0.5);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// Station names at the top of the plot over their frequencies, on the first
// of two rows where they overlap no other name; the rest are left out.
int draw_names(cairo_t* cr, const geometry_t& g, const scan_plot_t& plot) {
  if (!plot.names) return 0;
  const tuner_scan_t* data = plot.data;
  const int first = data->points[0].freq, last = data->points[data->count - 1].freq;
  constexpr double ROW = 14;
  std::vector<std::pair<double, double>> rows[2];
  int drawn = 0;
  cairo_save(cr);
  cairo_set_font_size(cr, 11);
  for (const auto& [freq, name] : *plot.names) {
    if (freq < first || freq > last || name.empty()) continue;
    cairo_text_extents_t e;
    cairo_text_extents(cr, name.c_str(), &e);
    const double x = mark_x(g, data, freq);
    const double left = std::max<double>(SCAN_LEFT, x - e.x_advance / 2);
    const double right = left + e.x_advance;
    for (int r = 0; r < 2; r++) {
      if (!label_free(rows[r], left, right) || SCAN_TOP + ROW * (r + 1) > g.ph + SCAN_TOP) continue;
      const double top = SCAN_TOP + 1 + ROW * r;
      cairo_rectangle(cr, std::round(left) - 1, top, std::ceil(e.x_advance) + 2, ROW - 1);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
      cairo_fill(cr);
      set_white(cr, 1);
      cairo_move_to(cr, std::round(left), top + 10);
      cairo_show_text(cr, name.c_str());
      rows[r].emplace_back(left - 3, right + 3);
      drawn++;
      break;
    }
  }
  cairo_restore(cr);
  return drawn;
}

void draw_readout(cairo_t* cr, const geometry_t& g, const tuner_scan_t* data, int i,
                  scan_plot_out_t* out) {
  const int n = data->count;
  const double x = point_x(g, i, n);
  const double v = signal_level(data->points[i].level);
  const double y = clamp_coord(level_y(g, v));
  const double r = g.ph > 200 ? 5 : g.ph / 40;

  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_dash(cr, nullptr, 0, 0);
  set_white(cr, 0.95);
  cairo_set_line_width(cr, 2.5);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * G_PI);
  cairo_stroke(cr);

  char freq[32], text[128];
  scan_freq_text(data->points[i].freq, freq, sizeof(freq));
  snprintf(text, sizeof(text), "%s %.0f%s", freq, std::ceil(v) + 0.0, signal_unit());
  const double size = g.ph > 300 ? 20 : std::round(6.666666666666667 + g.ph * 0.044444444444444446);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);

  double tx = std::max<double>(x - (e.width / 2 + e.x_bearing), SCAN_LEFT);
  if (tx + e.width > g.width - SCAN_RIGHT) tx = g.width - SCAN_RIGHT - e.width;
  double ty = y - (e.height + r + 2.5);
  if (ty < SCAN_TOP) ty = ty + 2 * (r + 2.5) + e.height;

  const double bw = e.width + e.x_bearing + 2, bh = e.height + 2;
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_rectangle(cr, tx - 1, ty - 1, bw, bh);
  cairo_fill(cr);
  set_white(cr, 1);
  cairo_move_to(cr, std::round(tx), std::round(ty - e.y_bearing));
  cairo_show_text(cr, text);
  cairo_restore(cr);

  if (out) {
    out->readout = true;
    out->box_x = tx - 1;
    out->box_y = ty - 1;
    out->box_w = bw;
    out->box_h = bh;
    out->readout_x = x;
    out->readout_y = y;
    out->text_x = tx;
    out->text_width = e.width;
  }
}

}  // namespace

void scan_freq_text(int freq, char* text, size_t size) {
  snprintf(text, size, "%.3f", freq / 1000.0);
  size_t len = strlen(text);
  while (len > 1 && text[len - 1] == '0' && text[len - 2] != '.') text[--len] = '\0';
}

void scan_plot_scale(const scan_plot_t& plot, double* low, double* high) {
  double lo, hi;
  if (!plot.relative) {
    lo = signal_level(3);
    hi = signal_level(84);
  } else {
    const tuner_scan_t* r = plot.peak ? plot.peak : plot.data;
    lo = signal_level((float)r->min);
    hi = signal_level((float)r->max);
    if (plot.hold) {
      lo = std::min<double>(lo, signal_level((float)plot.hold->min));
      hi = std::max<double>(hi, signal_level((float)plot.hold->max));
    }
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0;
    hi = 0;
  }
  // A flat scan: a scale of 1 dB on each side of its level.
  if (hi <= lo) {
    double mid = (lo + hi) / 2;
    lo = mid - 1;
    hi = mid + 1;
  }
  *low = lo;
  *high = hi;
}

void scan_plot(cairo_t* cr, const scan_plot_t& plot, scan_plot_out_t* out) {
  if (out) *out = scan_plot_out_t{};
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  const tuner_scan_t* data = plot.data;
  if (!data || data->count < 2) {
    cairo_restore(cr);
    return;
  }

  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_line_width(cr, 1);

  geometry_t g;
  g.width = plot.width;
  g.height = plot.height;
  g.pw = plot.width - SCAN_LEFT - SCAN_RIGHT;
  g.ph = plot.height - SCAN_TOP - SCAN_BOTTOM;
  g.columns = std::max(0, (int)g.pw);
  scan_plot_scale(plot, &g.low, &g.high);

  set_white(cr, 1);
  cairo_move_to(cr, 29.5, 8.5);
  cairo_line_to(cr, 29.5, g.height - 16.5);
  cairo_line_to(cr, g.pw + SCAN_LEFT, g.height - 16.5);
  cairo_stroke(cr);

  draw_grid(cr, g, out);

  if (g.columns > 0 && prepare_surfaces(g)) {
    const sampling_t sm = sample_steps(g, data->count);
    const tuner_scan_t* peak = plot.peak && plot.peak->count >= 2 ? plot.peak : nullptr;
    draw_spectra(cr, g, sm, data, peak);
    if (plot.hold && plot.hold->count >= 2) draw_hold(cr, g, sm, plot.hold);
  }

  std::vector<std::pair<double, double>> labels;
  marks_state_t marks{labels, {}};
  draw_marks(cr, g, plot, marks);
  const int names = draw_names(cr, g, plot);

  if (plot.hover >= 0 && plot.hover < data->count) draw_readout(cr, g, data, plot.hover, out);

  if (out) {
    out->drawn = true;
    out->low = g.low;
    out->high = g.high;
    out->mark_lines = (int)marks.lines.size();
    out->labels = std::move(labels);
    out->names = names;
  }
  cairo_restore(cr);
}
