#include "scan-draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tuner-scan.h"
#include "ui-signal.h"

namespace {

constexpr double grid_pattern[] = {1.0, 1.0};

constexpr double color_steps[] = {0.0, 0.05, 0.35, 0.6, 0.9, 1.0};
constexpr unsigned color_data[] = {0xff0080, 0xff0000, 0xd0d000, 0x00e000, 0x4080e0, 0x0030e0};

// Labels on the scale are at least this far apart (pixels).
constexpr double LABEL_GAP = 13;
// Coordinates handed to cairo stay well inside its fixed-point range.
constexpr double COORD_LIMIT = 1e5;

struct geometry_t {
  int width, height;
  double pw, ph;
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

// The spectrum's outline from left to right, closed along the bottom; each
// step is a curve with horizontal tangents at both ends. With more points
// than pixel columns, each column keeps its highest level, so the path never
// has more segments than the plot has pixels.
void spectrum_path(cairo_t* cr, const geometry_t& g, const tuner_scan_t* scan) {
  const int n = scan->count;
  auto y_of = [&](float level) {
    double v = std::clamp<double>(signal_level(level), g.low, g.high);
    return level_y(g, v);
  };

  std::vector<std::pair<double, double>> pts;
  const int columns = std::max(1, (int)g.pw);
  if (n - 1 <= 2 * columns) {
    pts.reserve(n);
    for (int i = 0; i < n; i++) pts.emplace_back(point_x(g, i, n), y_of(scan->points[i].level));
  } else {
    pts.reserve(columns + 1);
    int column = -1;
    for (int i = 0; i < n; i++) {
      int c = (int)((double)i * columns / (n - 1));
      double y = y_of(scan->points[i].level);
      if (c != column) {
        pts.emplace_back(SCAN_LEFT + c * g.pw / columns, y);
        column = c;
      } else {
        pts.back().second = std::min(pts.back().second, y);
      }
    }
  }

  cairo_move_to(cr, pts[0].first, pts[0].second);
  for (size_t i = 1; i < pts.size(); i++) {
    double m = (pts[i - 1].first + pts[i].first) / 2;
    cairo_curve_to(cr, m, pts[i - 1].second, m, pts[i].second, pts[i].first, pts[i].second);
  }
  cairo_line_to(cr, g.pw + SCAN_LEFT, g.ph + SCAN_TOP);
  cairo_line_to(cr, SCAN_LEFT, g.ph + SCAN_TOP);
}

void fill_spectrum(cairo_t* cr, const geometry_t& g, const tuner_scan_t* scan, double alpha) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, g.ph);
  for (size_t i = 0; i < G_N_ELEMENTS(color_steps); i++) {
    unsigned c = color_data[i];
    cairo_pattern_add_color_stop_rgba(gradient, color_steps[i], ((c >> 16) & 0xff) / 255.0,
                                      ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, alpha);
  }
  spectrum_path(cr, g, scan);
  cairo_close_path(cr);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}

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
  for (double j = 0;; j += k) {
    const double y = 8.5 + j * d;
    if (y > g.height - SCAN_BOTTOM) break;
    set_white(cr, 1);
    cairo_move_to(cr, 27, y);
    cairo_line_to(cr, 32, y);
    cairo_stroke(cr);

    cairo_save(cr);
    cairo_set_dash(cr, grid_pattern, G_N_ELEMENTS(grid_pattern), 0);
    set_white(cr, 0.5);
    cairo_move_to(cr, 32, y);
    cairo_line_to(cr, g.pw + SCAN_LEFT, y);
    cairo_stroke(cr);
    cairo_restore(cr);

    char text[64];
    scale_text(top - j, text, sizeof(text));
    if (out) out->scale.emplace_back(y, top - j);
    set_white(cr, 1);
    cairo_move_to(cr, strlen(text) > 3 ? -1 : 0, std::round(y + 5));
    cairo_show_text(cr, text);
  }
  cairo_restore(cr);
}

struct marks_state_t {
  std::vector<std::pair<double, double>>& labels;
  double last_column = NAN;  // column of the last line drawn
  int lines = 0;
};

bool label_free(const std::vector<std::pair<double, double>>& labels, double left, double right) {
  for (const auto& [a, b] : labels)
    if (left <= b && right >= a) return false;
  return true;
}

void draw_mark(cairo_t* cr, const geometry_t& g, const tuner_scan_t* data, int freq, bool tuned,
               marks_state_t& state) {
  const int first = data->points[0].freq, last = data->points[data->count - 1].freq;
  const double span = (double)last - first;
  const double x = span > 0 ? SCAN_LEFT + g.pw * ((double)freq - first) / span : SCAN_LEFT;

  bool labelled = false;
  if (!tuned) {
    char text[32];
    scan_freq_text(freq, text, sizeof(text));
    cairo_set_font_size(cr, 12);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    const double left = x - (e.width / 2 + e.x_bearing), right = x + (e.width / 2 + e.x_bearing);
    if (label_free(state.labels, left, right)) {
      set_white(cr, 1);
      cairo_move_to(cr, std::round(left), g.ph + 22);
      cairo_show_text(cr, text);
      state.labels.emplace_back(left - 2, right + 2);
      labelled = true;
    }
  }

  // A line on a column already drawn would only repeat it.
  const double column = std::round(x);
  if (!tuned && !labelled && column == state.last_column) return;
  state.last_column = column;
  state.lines++;

  cairo_save(cr);
  if (tuned) {
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 3);
  }
  set_white(cr, 0.5);
  cairo_move_to(cr, x, SCAN_TOP);
  cairo_line_to(cr, x, g.ph + SCAN_TOP + (labelled ? 4 : 0));
  cairo_stroke(cr);
  cairo_restore(cr);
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
  cairo_set_font_size(cr, g.ph > 300 ? 20 : std::round(6.666666666666667 + g.ph * 0.044444444444444446));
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
  scan_plot_scale(plot, &g.low, &g.high);

  set_white(cr, 1);
  cairo_move_to(cr, 29.5, 8.5);
  cairo_line_to(cr, 29.5, g.height - 16.5);
  cairo_line_to(cr, g.pw + SCAN_LEFT, g.height - 16.5);
  cairo_stroke(cr);

  draw_grid(cr, g, out);

  if (plot.peak && plot.peak->count >= 2) fill_spectrum(cr, g, plot.peak, 0.45);
  fill_spectrum(cr, g, data, 1);
  if (plot.hold && plot.hold->count >= 2) {
    spectrum_path(cr, g, plot.hold);
    cairo_close_path(cr);
    set_white(cr, 0.95);
    cairo_stroke(cr);
  }

  std::vector<std::pair<double, double>> labels;
  marks_state_t marks{labels};
  const int first = data->points[0].freq, last = data->points[data->count - 1].freq;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_dash(cr, grid_pattern, G_N_ELEMENTS(grid_pattern), 0);
  for (const GList* l = plot.marks; l; l = l->next) {
    int freq = GPOINTER_TO_INT(l->data);
    if (freq > last) break;  // ascending
    if (freq >= first) draw_mark(cr, g, data, freq, false, marks);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  if (plot.show_tuned && plot.tuned >= first && plot.tuned <= last)
    draw_mark(cr, g, data, plot.tuned, true, marks);
  cairo_restore(cr);

  if (plot.hover >= 0 && plot.hover < data->count) draw_readout(cr, g, data, plot.hover, out);

  if (out) {
    out->drawn = true;
    out->low = g.low;
    out->high = g.high;
    out->mark_lines = marks.lines;
    out->labels = std::move(labels);
  }
  cairo_restore(cr);
}
