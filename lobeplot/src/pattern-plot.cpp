#include "pattern-plot.h"

#include <cairo-svg.h>
#include <gtk/gtk.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "image-png.h"
#include "pattern-data.h"
#include "pattern-misc.h"
#include "pattern-signal.h"

// Levels with a dashed ring and a label, in drawing order; 0 ends the table.
static const std::array<int, 7> scales = {-3, -10, -20, -30, -40, -50, 0};
static const double dash[] = {1.0, 2.0};

static const char* const font_face = "DejaVu Sans Mono";

pattern_plot_geometry_t pattern_plot_geometry(int size) {
  pattern_plot_geometry_t g;
  g.size = size;
  g.margin = size / 15.625;
  g.radius = size * 0.5 - g.margin;
  g.centre = g.margin + g.radius;
  return g;
}

double pattern_plot_radius(int scale, double d) {
  if (scale == 0) return std::pow(0.89, -0.5 * d);
  return d > scale ? 1.0 - d / scale : 0.0;
}

int pattern_plot_lowest_ring(int scale) { return scale == 0 ? -40 : scale + 10; }

bool pattern_plot_is_svg(const char* filename) {
  const char* ext = strrchr(filename, '.');
  return ext && g_ascii_strcasecmp(ext, ".svg") == 0;
}

static bool is_ring_level(int level) {
  for (int s : scales) {
    if (s == 0) break;
    if (s == level) return true;
  }
  return false;
}

namespace {

struct plot_t {
  cairo_t* cr;
  pattern_t* p;
  pattern_plot_focus_t focus;
  pattern_plot_geometry_t g;
  int scale;
  bool black;
  bool normalize;
  double project_peak;
  // legend
  int x0, w, b, gap;
};

}  // namespace

static void set_grey(cairo_t* cr, double v) { cairo_set_source_rgb(cr, v, v, v); }
static double text_grey(const plot_t& pl) { return pl.black ? 1.0 : 0.0; }
static double grid_grey(const plot_t& pl) { return pl.black ? 0.6 : 0.4; }
static double label_grey(const plot_t& pl) { return pl.black ? 0.75 : 0.25; }

static void set_pattern_color(cairo_t* cr, const GdkRGBA* color, double alpha) {
  cairo_set_source_rgba(cr, color->red, color->green, color->blue, alpha);
}

// Point of a level at display position pos of a turn of count samples.
static void curve_point(const plot_t& pl, double k, double pos, int count, double* x, double* y) {
  double theta = M_PI - 2.0 * M_PI * pos / count;
  *x = pl.g.centre + k * pl.g.radius * std::sin(theta);
  *y = pl.g.centre + k * pl.g.radius * std::cos(theta);
}

struct point_t {
  double x, y;
};

// Marks the points of a polyline to keep so that no dropped point lies farther than the
// tolerance from the line drawn instead (Douglas-Peucker); the ends are always kept.
static void simplify(const std::vector<point_t>& pts, double tolerance, std::vector<bool>& keep) {
  size_t n = pts.size();
  keep.assign(n, false);
  if (n == 0) return;
  keep[0] = keep[n - 1] = true;
  static std::vector<std::pair<size_t, size_t>> stack;
  stack.clear();
  if (n > 2) stack.emplace_back(0, n - 1);
  double tol2 = tolerance * tolerance;
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    double dx = pts[b].x - pts[a].x, dy = pts[b].y - pts[a].y;
    double len2 = dx * dx + dy * dy;
    double worst = -1;
    size_t at = a;
    for (size_t k = a + 1; k < b; k++) {
      double ex = pts[k].x - pts[a].x, ey = pts[k].y - pts[a].y;
      double d2;
      if (len2 == 0) {
        d2 = ex * ex + ey * ey;
      } else {
        double cross = ex * dy - ey * dx;
        d2 = cross * cross / len2;
        // Beyond either end the distance is to that end.
        double t = (ex * dx + ey * dy) / len2;
        if (t < 0) d2 = ex * ex + ey * ey;
        if (t > 1) {
          double fx = pts[k].x - pts[b].x, fy = pts[k].y - pts[b].y;
          d2 = fx * fx + fy * fy;
        }
      }
      if (d2 > worst) {
        worst = d2;
        at = k;
      }
    }
    if (worst > tol2) {
      keep[at] = true;
      if (at - a > 1) stack.emplace_back(a, at);
      if (b - at > 1) stack.emplace_back(at, b);
    }
  }
}

static double reference(const plot_t& pl, pattern_signal_t* s) {
  return pl.normalize ? pattern_signal_get_peak(s) : pl.project_peak;
}

// Names and titles come from files; cairo stops drawing altogether at a text that is not
// UTF-8, so such a text is drawn with its bad bytes replaced.
namespace {
struct utf8_text {
  explicit utf8_text(const char* text)
      : fixed(g_utf8_validate(text, -1, nullptr) ? nullptr : g_utf8_make_valid(text, -1)),
        str(fixed ? fixed : text) {}
  ~utf8_text() { g_free(fixed); }
  utf8_text(const utf8_text&) = delete;
  utf8_text& operator=(const utf8_text&) = delete;
  char* fixed;
  const char* str;
};
}  // namespace

static void draw_title(const plot_t& pl) {
  cairo_t* cr = pl.cr;
  double E = pl.g.size;
  utf8_text text(pattern_get_title(pl.p));
  const char* title = text.str;
  cairo_text_extents_t ext;
  cairo_set_font_size(cr, E / 31.25);
  cairo_text_extents(cr, title, &ext);
  set_grey(cr, text_grey(pl));
  cairo_move_to(cr, std::round((E - ext.width) * 0.5), std::round(E / 250 + E / 31.25));
  cairo_show_text(cr, title);
}

static void draw_grid(const plot_t& pl) {
  cairo_t* cr = pl.cr;
  double E = pl.g.size, c = pl.g.centre, R = pl.g.radius;

  set_grey(cr, grid_grey(pl));
  cairo_set_line_width(cr, E / 500);
  cairo_set_font_size(cr, E / 45.45454545454545);
  cairo_new_path(cr);
  cairo_arc(cr, c, c, R, 0, 2 * M_PI);
  cairo_stroke(cr);

  // Dashed rings with their level written on top.
  int F = static_cast<int>(E / 45.45454545454545);
  int lowest = pattern_plot_lowest_ring(pl.scale);
  cairo_set_font_size(cr, F);
  cairo_set_dash(cr, dash, 2, 0);
  for (int level : scales) {
    if (level == 0 || level < lowest) break;
    double r = pattern_plot_radius(pl.scale, level) * R;
    cairo_arc(cr, c, c, r, -M_PI / 2, 3 * M_PI / 2);
    cairo_stroke(cr);
    char text[16];
    snprintf(text, sizeof text, "%d", level);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    cairo_move_to(cr, std::round(c - (ext.width * 0.5 + ext.x_bearing) - 0.5),
                  std::round(c - r + F));
    cairo_show_text(cr, text);
    cairo_new_path(cr);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, E / 500);

  // Radials of dots every 10 degrees, from the bottom going counter-clockwise on screen.
  bool full_angle = pattern_get_full_angle(pl.p);
  int dots_to = pl.scale == 0 ? -29 : pl.scale + 1;
  double label_r = R + E / 33.333333333333336;
  // Each dot, a circle of radius 0.5 outlined with a line of E / 1000 and filled, covers the
  // disc that the outline's outer edge bounds; filling those discs in one go looks the same
  // and costs a fraction of drawing the dots one by one. The first radial's dots take the
  // grid grey, the later ones the label grey.
  double dot_r = 0.5 + E / 2000;
  for (int phi = 0; phi < 360; phi += 10) {
    double sn = std::sin(phi * M_PI / 180), cs = std::cos(phi * M_PI / 180);
    for (int level = -1; level >= dots_to; level--) {
      if (is_ring_level(level) || (phi % 30 != 0 && level % 2 != 0)) continue;
      double k = pattern_plot_radius(pl.scale, level) * R;
      cairo_new_sub_path(cr);
      cairo_arc(cr, c + k * sn, c + k * cs, dot_r, 0, 2 * M_PI);
    }
    if (phi == 0) {
      cairo_fill(cr);
      set_grey(cr, label_grey(pl));
    }
  }
  cairo_fill(cr);

  // Labels every 30 degrees but at the top.
  for (int phi = 0; phi < 360; phi += 30) {
    int angle = 180 - phi;
    if (angle == 0) continue;
    double sn = std::sin(phi * M_PI / 180), cs = std::cos(phi * M_PI / 180);
    char text[16];
    if (phi == 0)
      snprintf(text, sizeof text, full_angle ? "%d°" : "±%d°", 180);
    else
      snprintf(text, sizeof text, "%d°", angle < 0 && full_angle ? angle + 360 : angle);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    cairo_move_to(cr, std::round(c + label_r * sn - (ext.width * 0.5 + ext.x_bearing)),
                  std::round(c + label_r * cs - (ext.height * 0.5 + ext.y_bearing)));
    cairo_show_text(cr, text);
    cairo_new_path(cr);
  }
  cairo_set_line_width(cr, E / 500);
}

static void draw_legend_entry(const plot_t& pl, pattern_data_t* data, int i, int visible) {
  cairo_t* cr = pl.cr;
  int E = static_cast<int>(pl.g.size);
  int step = pl.b + pl.gap + pl.w;
  int y = E - (visible - i) * step + pl.gap - pl.x0;
  const GdkRGBA* color = pattern_data_get_color(data);
  cairo_rectangle(cr, pl.x0 + 0.5, y + 0.5, pl.b, pl.b);
  cairo_set_line_width(cr, pl.w);
  set_pattern_color(cr, color, 0.9);
  cairo_stroke_preserve(cr);
  set_pattern_color(cr, color, 0.18);
  cairo_fill(cr);
  // The names reach into the angle labels of the lower left; a veil of the background
  // colour under each name keeps it readable.
  utf8_text text(pattern_data_get_name(data));
  const char* name = text.str;
  cairo_set_font_size(cr, pl.b);
  if (*name) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, name, &ext);
    double bg = pl.black ? 0.0 : 1.0;
    cairo_set_source_rgba(cr, bg, bg, bg, 0.8);
    cairo_rectangle(cr, pl.x0 + step - pl.gap * 0.5, y, ext.x_advance + pl.gap, pl.b + pl.w);
    cairo_fill(cr);
  }
  set_pattern_color(cr, color, 1.0);
  cairo_move_to(cr, pl.x0 + step, y + pl.b - pl.w);
  cairo_show_text(cr, name);
  cairo_new_path(cr);
}

// Extends the path through the points; a NaN point is a gap that lifts the pen. A closed
// curve with gaps starts after its first gap, so the way round from the last point to the
// first is drawn like any other step and no line crosses a gap.
// With bridge set, gaps are stepped over instead (the outline of a filled area).
static void trace(cairo_t* cr, const std::vector<point_t>& pts, const std::vector<bool>* keep,
                  bool closed, bool bridge = false) {
  size_t n = pts.size(), first_gap = n;
  for (size_t k = 0; k < n && first_gap == n && !bridge; k++)
    if (std::isnan(pts[k].x)) first_gap = k;
  size_t from = closed && first_gap < n ? first_gap + 1 : 0;
  bool pen_up = true;
  for (size_t step = 0; step < n; step++) {
    size_t k = (from + step) % n;
    if (std::isnan(pts[k].x)) {
      pen_up = pen_up || !bridge;
    } else if (!keep || (*keep)[k]) {
      if (pen_up)
        cairo_move_to(cr, pts[k].x, pts[k].y);
      else
        cairo_line_to(cr, pts[k].x, pts[k].y);
      pen_up = false;
    }
  }
  if (closed && first_gap == n) cairo_close_path(cr);
}

static void draw_curve(const plot_t& pl, pattern_data_t* data) {
  cairo_t* cr = pl.cr;
  pattern_signal_t* s = pattern_data_get_signal(data);
  int count = pattern_signal_count(s);
  if (count == 0) return;
  const GdkRGBA* color = pattern_data_get_color(data);
  double ref = reference(pl, s);
  int steps = pattern_signal_interp(s);
  // Any int may come from a file: one turn is the same picture, and i - r
  // then stays far from the ends of int.
  int r = static_cast<int>(static_cast<int64_t>(pattern_signal_get_rotate(s)) % count);
  bool finished = pattern_signal_get_finished(s);
  const point_t gap = {NAN, NAN};

  static std::vector<point_t> points;
  points.clear();
  // A few points per pixel of the 0 dB circle are all a curve can show.
  int pixels = static_cast<int>(std::ceil(2 * M_PI * pl.g.radius));
  bool gaps = false;
  bool reduced = count > pixels;
  if (reduced) {
    // More samples than pixels: the extremes of each pixel's run of samples, in stored
    // order, without interpolation (each sample is a knot at this density anyway).
    bool rev = pattern_signal_get_rev(s);
    for (const pattern_signal_point_t& q : pattern_signal_reduce(s, pixels)) {
      if (std::isnan(q.value)) {
        points.push_back(gap);
        gaps = true;
        continue;
      }
      double pos = rev ? static_cast<double>(r) - q.index : static_cast<double>(q.index) - r;
      point_t pt;
      curve_point(pl, pattern_plot_radius(pl.scale, q.value - ref), pos, count, &pt.x, &pt.y);
      points.push_back(pt);
    }
  } else {
    for (int i = 0; i < count; i++) {
      int last_j = (!finished && i == count - 1) ? 1 : steps;
      for (int j = 0; j < last_j; j++) {
        double frac = static_cast<double>(j) / steps;
        double v = pattern_signal_get_sample_interp(s, i - r, frac);
        if (std::isnan(v)) {
          points.push_back(gap);
          gaps = true;
          continue;
        }
        point_t pt;
        curve_point(pl, pattern_plot_radius(pl.scale, v - ref), (i - r) + frac, count, &pt.x,
                    &pt.y);
        points.push_back(pt);
      }
    }
  }
  // The stroker's cost grows with the number of segments; points that lie within a tenth of
  // a pixel of the line through their neighbours add nothing that can be seen.
  static std::vector<bool> keep;
  if (!gaps) simplify(points, 0.1, keep);

  cairo_set_line_width(cr, pattern_get_line(pl.p) * pl.g.size / 400);
  set_pattern_color(cr, color, 0.9);
  cairo_new_path(cr);
  trace(cr, points, gaps ? nullptr : &keep, finished);
  // The extremes of neighbouring pixels meet at sharp angles, where mitred joins would
  // stick out far beyond the samples.
  cairo_line_join_t join = cairo_get_line_join(cr);
  if (reduced) cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (pattern_data_get_fill(data)) {
    cairo_stroke_preserve(cr);
    if (gaps) {
      // The area inside the curve, its gaps bridged, not the pieces between them.
      cairo_new_path(cr);
      trace(cr, points, nullptr, true, true);
    }
    set_pattern_color(cr, color, 0.18);
    cairo_fill(cr);
  } else {
    cairo_stroke(cr);
  }
  cairo_set_line_join(cr, join);
}

static void draw_frequency(const plot_t& pl, int freq) {
  cairo_t* cr = pl.cr;
  double E = pl.g.size;
  char* text = pattern_misc_format_frequency(freq);
  cairo_text_extents_t ext;
  cairo_set_font_size(cr, E / 33.333333333333336);
  cairo_text_extents(cr, text, &ext);
  set_grey(cr, text_grey(pl));
  cairo_move_to(cr, std::round(E - ext.width - E / 62.5), std::round(E - E / 62.5));
  cairo_show_text(cr, text);
  g_free(text);
}

static void draw_focus(const plot_t& pl) {
  pattern_data_t* current = pl.focus.data;
  if (!current) return;
  int f = pl.focus.index;
  pattern_signal_t* s = pattern_data_get_signal(current);
  int count = pattern_signal_count(s);
  if (f == -1 || count == 0) return;

  cairo_t* cr = pl.cr;
  double E = pl.g.size;
  double v = pattern_signal_get_sample(s, f);
  if (std::isnan(v)) return;  // a gap: nothing to point at
  double ref = reference(pl, s);
  double x, y;
  curve_point(pl, pattern_plot_radius(pl.scale, v - ref), f, count, &x, &y);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 3 * E / 400, 0, 2 * M_PI);
  cairo_set_line_width(cr, E / 400);
  set_grey(cr, label_grey(pl));
  cairo_stroke(cr);

  double angle = static_cast<double>(f) / count * 360.0;
  if (!pattern_get_full_angle(pl.p) && angle > 180) angle -= 360;
  char lines[3][50];
  snprintf(lines[0], sizeof lines[0], "Angle: %.1f°", angle);
  snprintf(lines[1], sizeof lines[1], "Val: %.1f dB", v);
  snprintf(lines[2], sizeof lines[2], "Att: %.1f dB", v - ref);
  set_pattern_color(cr, pattern_data_get_color(current), 1.0);
  cairo_set_font_size(cr, pl.b);
  int y1 = static_cast<int>(pl.g.margin) + pl.gap;
  for (int n = 0; n < 3; n++) {
    cairo_move_to(cr, pl.x0, y1 + n * (pl.b + pl.gap));
    cairo_show_text(cr, lines[n]);
  }
  cairo_new_path(cr);
}

// Background, title and grid: everything that does not depend on the patterns.
static void draw_background(const plot_t& pl) {
  cairo_t* cr = pl.cr;
  set_grey(cr, pl.black ? 0.0 : 1.0);
  cairo_paint(cr);
  cairo_select_font_face(cr, font_face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  draw_title(pl);
  draw_grid(pl);
}

// The background of the last raster drawing, kept as an image: the thousands of grid dots
// and dashes cost more than all the curves together, and change only with these settings.
static struct {
  cairo_surface_t* surface;
  int size;
  int scale;
  bool black;
  bool full_angle;
  double device_scale;
  std::string title;
} background;

static bool paint_cached_background(const plot_t& pl) {
  cairo_t* cr = pl.cr;
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_type_t type = cairo_surface_get_type(target);
  if (type != CAIRO_SURFACE_TYPE_IMAGE && type != CAIRO_SURFACE_TYPE_XLIB &&
      type != CAIRO_SURFACE_TYPE_XCB)
    return false;  // vector output gets the grid itself
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) ||
      m.y0 != std::floor(m.y0))
    return false;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (sx != sy) return false;

  int size = static_cast<int>(pl.g.size);
  const char* title = pattern_get_title(pl.p);
  bool full_angle = pattern_get_full_angle(pl.p);
  if (!background.surface || background.size != size || background.scale != pl.scale ||
      background.black != pl.black || background.full_angle != full_angle ||
      background.device_scale != sx || background.title != title) {
    if (background.surface) cairo_surface_destroy(background.surface);
    int pixels = static_cast<int>(std::ceil(size * sx));
    background.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_surface_set_device_scale(background.surface, sx, sx);
    background.size = size;
    background.scale = pl.scale;
    background.black = pl.black;
    background.full_angle = full_angle;
    background.device_scale = sx;
    background.title = title;
    plot_t bg = pl;
    bg.cr = cairo_create(background.surface);
    draw_background(bg);
    cairo_destroy(bg.cr);
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, background.surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

void pattern_plot(cairo_t* cr, pattern_t* p, pattern_plot_focus_t focus) {
  g_assert(p != NULL);
  plot_t pl{};
  pl.cr = cr;
  pl.p = p;
  pl.focus = focus;
  pl.g = pattern_plot_geometry(pattern_get_size(p));
  pl.scale = pattern_get_scale(p);
  pl.black = pattern_get_black(p);
  pl.normalize = pattern_get_normalize(p);
  pl.project_peak = pattern_get_peak(p);
  double E = pl.g.size;
  pl.x0 = static_cast<int>(E / 62.5);
  pl.w = static_cast<int>(E / 333.3333333333333);
  pl.b = static_cast<int>(E / 38.46153846153846);
  pl.gap = static_cast<int>(E / 125);

  if (!paint_cached_background(pl)) draw_background(pl);
  cairo_select_font_face(cr, font_face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  bool legend = pattern_get_legend(p);
  int visible = pattern_get_visible_count(p);
  int index = 0;
  int freq = 0;
  bool agree = true;
  GtkTreeModel* model = GTK_TREE_MODEL(pattern_get_model(p));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    pattern_data_t* data = nullptr;
    gtk_tree_model_get(model, &iter, 0, &data, -1);
    if (!data || pattern_data_get_hide(data)) continue;
    if (legend) draw_legend_entry(pl, data, index, visible);
    int f = pattern_data_get_freq(data);
    if (index == 0)
      freq = f;
    else if (f != 0 && freq == 0)
      freq = f;
    else if (f != 0 && f != freq)
      agree = false;
    draw_curve(pl, data);
    index++;
  }
  if (freq != 0 && agree) draw_frequency(pl, freq);
  draw_focus(pl);
}

bool pattern_plot_to_file(const char* filename, pattern_t* p, pattern_plot_focus_t focus) {
  int size = pattern_get_size(p);
  bool svg = pattern_plot_is_svg(filename);
  cairo_surface_t* surface = svg ? cairo_svg_surface_create(filename, size, size)
                                 : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  if (!surface) return false;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  // E x E pixels, not points.
  if (svg) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  pattern_plot(cr, p, focus);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (svg) {
    // The SVG file is written out when the surface is finished: a write failure shows there.
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  } else {
    ok = ok && image_png_write(surface, filename);
  }
  cairo_surface_destroy(surface);
  return ok;
}
