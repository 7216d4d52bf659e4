#include "ui-signal.h"

#include <algorithm>
#include <cmath>

#include "conf.h"
#include "tuner.h"
#include "ui.h"

signal_buffer_t s;

namespace {

constexpr int GRAPH_MARGIN = 23;
constexpr int GRAPH_DEFAULT_LEN = 500;  // before the graph has a size
constexpr double grid_pattern[] = {1.0, 1.0};

GdkRGBA graph_color_scale;
GdkRGBA graph_color_border;

bool empty(const signal_sample& sample) { return std::isnan(sample.value); }

// A redraw asked for by a report waits for the next frame of the window:
// the report's interference values, which follow it on the main loop within
// a millisecond or so, then go out in the same frame instead of one of their
// own. Without other changes the timer asks for the frame itself, well
// within one frame's time.
constexpr guint REDRAW_WAIT_MS = 4;
guint redraw_timer;
gulong redraw_hook;
GdkFrameClock* redraw_clock;
GtkWidget* redraw_widget;  // weak: the graph the waiting redraw is for

// Sends the waiting redraw, if its graph is still there.
void redraw_send() {
  if (redraw_timer) g_source_remove(redraw_timer);
  redraw_timer = 0;
  if (!redraw_widget) return;
  g_object_remove_weak_pointer(G_OBJECT(redraw_widget), (gpointer*)&redraw_widget);
  gtk_widget_queue_draw(redraw_widget);
  redraw_widget = nullptr;
}

// Every frame starts with "before-paint": what is invalidated there is
// painted in the same frame.
void redraw_before_paint(GdkFrameClock*, gpointer) { redraw_send(); }

gboolean redraw_expired(gpointer) {
  redraw_timer = 0;
  redraw_send();
  return G_SOURCE_REMOVE;
}

void redraw_clock_gone(gpointer, GObject*) {
  redraw_clock = nullptr;
  redraw_hook = 0;
}

void redraw_unfollow() {
  if (!redraw_clock) return;
  g_signal_handler_disconnect(redraw_clock, redraw_hook);
  g_object_weak_unref(G_OBJECT(redraw_clock), redraw_clock_gone, nullptr);
  redraw_clock = nullptr;
  redraw_hook = 0;
}

// Follows the frame clock of the graph's window (a new one after the window
// is realized again).
bool redraw_follow_clock() {
  GdkFrameClock* clock = ui.graph ? gtk_widget_get_frame_clock(ui.graph) : nullptr;
  if (clock == redraw_clock) return clock != nullptr;
  redraw_unfollow();
  if (!clock) return false;
  redraw_clock = clock;
  redraw_hook = g_signal_connect(clock, "before-paint", G_CALLBACK(redraw_before_paint), nullptr);
  g_object_weak_ref(G_OBJECT(clock), redraw_clock_gone, nullptr);
  return true;
}

int older(int i) { return i ? i - 1 : s.len - 1; }
int newer(int i) { return (i + 1) % s.len; }

float displayed(float raw) { return tuner.mode == TUNER_MODE_FM ? signal_level(raw) : raw; }

const GdkRGBA& sample_color(const signal_sample& sample) {
  bool dark = conf.interface.dark_theme;
  if (sample.rds) return dark ? conf.signal.color_rds_dark : conf.signal.color_rds;
  if (sample.stereo) return dark ? conf.signal.color_stereo_dark : conf.signal.color_stereo;
  return dark ? conf.signal.color_mono_dark : conf.signal.color_mono;
}

int graph_height() { return conf.signal.height; }

// The grid's dash {1, 1} starting at x0 as a source: every other pixel in
// the grid colour, the others clear. Null when no such surface can be made.
cairo_pattern_t* dash_pattern(const GdkRGBA& colour, int x0) {
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  cairo_t* cr = cairo_create(pixels);
  gdk_cairo_set_source_rgba(cr, &colour);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
  cairo_surface_destroy(pixels);
  if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(pattern);
    return nullptr;
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t matrix;
  cairo_matrix_init_translate(&matrix, -x0, 0);
  cairo_pattern_set_matrix(pattern, &matrix);
  return pattern;
}

// Draws columns first..last (1 the oldest on screen, w the newest) at x0 + j,
// bottom at height + 6; the sample colours in the current source.
// Neighbouring columns of one colour share a stroke: the same pixels as a
// stroke each, for a fraction of the cost.
void draw_columns(cairo_t* cr, int x0, int w, int first, int last, double height, double min,
                  double t) {
  const GdkRGBA* colour = nullptr;
  int i = s.pos;
  for (int j = w; j > last; j--) i = older(i);
  for (int j = last; j >= first; j--, i = older(i)) {
    const signal_sample& sample = s.buffer[i];
    if (empty(sample)) continue;
    double v = sample.value;
    if (conf.signal.avg) {
      double sum = v;
      int n = 1;
      const signal_sample& o = s.buffer[older(i)];
      const signal_sample& nw = s.buffer[newer(i)];
      if (j != 1 && !empty(o) && o.freq == sample.freq) sum += o.value, n++;
      if (j != w && !empty(nw) && nw.freq == sample.freq) sum += nw.value, n++;
      v = sum / n;
    }
    v = displayed(static_cast<float>(v));
    if (!std::isfinite(v)) continue;
    const double x = x0 + j;
    const GdkRGBA* c = &sample_color(sample);
    if (c != colour) {
      if (colour) cairo_stroke(cr);
      colour = c;
      gdk_cairo_set_source_rgba(cr, colour);
    }
    cairo_move_to(cr, x, height + 6);
    cairo_line_to(cr, x, height + 6 - (v - min) * t);
  }
  if (colour) cairo_stroke(cr);
}

// The columns as last drawn, kept between redraws on transparency, where the
// grid under them stays out: a report scrolls them by a column and draws the
// new one, instead of all of them again. Made like the target's surface (a
// pixmap on the X server, where the window's double buffer is one) so that
// scrolling and painting them stay where the drawing happens.
struct picture_key {
  cairo_surface_type_t type;
  cairo_device_t* device;
  int w, margin, height, mode, unit;
  double min, max, offset;
  gboolean avg, dark;
  GdkRGBA colours[6];

  bool same(const picture_key& o) const {
    if (type != o.type || device != o.device || w != o.w || margin != o.margin ||
        height != o.height || mode != o.mode || unit != o.unit || min != o.min || max != o.max ||
        offset != o.offset || !avg != !o.avg || !dark != !o.dark)
      return false;
    for (int k = 0; k < 6; k++)
      if (!gdk_rgba_equal(&colours[k], &o.colours[k])) return false;
    return true;
  }
};

struct picture {
  cairo_surface_t* front;  // what is shown
  cairo_surface_t* back;   // the next scroll's target
  int width, rows;
  picture_key key;
  guint64 pushes;  // the ring's pushes it shows
  bool valid;      // false: the surfaces are to be drawn anew
} pic;
guint64 pushes;  // samples pushed since the ring was made

void picture_free() {
  g_clear_pointer(&pic.front, cairo_surface_destroy);
  g_clear_pointer(&pic.back, cairo_surface_destroy);
  pic.valid = false;
}

cairo_t* picture_cr(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  return cr;
}

// Redraws columns first..last into the picture: every pixel they may touch
// is cleared and drawn again with all columns that may reach it (a column at
// x covers pixel x - 1 or x).
void picture_redraw(cairo_t* cr, int w, int first, int last, double height, double min, double t) {
  cairo_save(cr);
  cairo_rectangle(cr, first - 1, 0, last - first + 2, height + 12);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  draw_columns(cr, 0, w, std::max(1, first - 1), std::min(w, last + 1), height, min, t);
  cairo_restore(cr);
}

// Draws the columns through the picture; false where it cannot serve (a
// scaled or unaligned target), and the caller draws them itself.
bool columns_from_picture(cairo_t* cr, int w, int margin, double height, double min, double max,
                          double t) {
  cairo_surface_t* target = cairo_get_target(cr);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (sx != 1 || sy != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 ||
      m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
    return false;

  picture_key key = {cairo_surface_get_type(target),
                     cairo_surface_get_device(target),
                     w,
                     margin,
                     static_cast<int>(height),
                     tuner.mode,
                     conf.signal.unit,
                     min,
                     max,
                     conf.signal.offset,
                     conf.signal.avg,
                     conf.interface.dark_theme,
                     {conf.signal.color_mono, conf.signal.color_stereo, conf.signal.color_rds,
                      conf.signal.color_mono_dark, conf.signal.color_stereo_dark,
                      conf.signal.color_rds_dark}};
  const int width = w + 2, rows = static_cast<int>(height) + 12;
  const guint64 d = pushes - pic.pushes;
  const bool fresh = !pic.valid || !key.same(pic.key) || d >= static_cast<guint64>(w);
  if (fresh) {
    // The surfaces stay while they fit; a new scale only draws them anew.
    if (!pic.front || key.type != pic.key.type || key.device != pic.key.device ||
        width != pic.width || rows != pic.rows) {
      picture_free();
      pic.front = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, width, rows);
      pic.back = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, width, rows);
      if (cairo_surface_status(pic.front) != CAIRO_STATUS_SUCCESS ||
          cairo_surface_status(pic.back) != CAIRO_STATUS_SUCCESS) {
        picture_free();
        return false;
      }
      pic.width = width;
      pic.rows = rows;
    }
    cairo_t* p = picture_cr(pic.front);
    picture_redraw(p, w, 1, w, height, min, t);
    cairo_destroy(p);
  } else if (d > 0) {
    const int shift = static_cast<int>(d);
    cairo_t* p = picture_cr(pic.back);
    cairo_set_operator(p, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(p, pic.front, -shift, 0);
    cairo_paint(p);  // what scrolls in on the right comes in clear
    cairo_destroy(p);
    std::swap(pic.front, pic.back);
    p = picture_cr(pic.front);
    // The newest columns; averaged, the one before them gains a neighbour
    // and the oldest on screen loses one.
    picture_redraw(p, w, conf.signal.avg ? w - shift : w - shift + 1, w, height, min, t);
    if (conf.signal.avg) picture_redraw(p, w, 1, 1, height, min, t);
    cairo_destroy(p);
  }
  pic.key = key;
  pic.pushes = pushes;
  pic.valid = true;

  cairo_save(cr);
  cairo_set_source_surface(cr, pic.front, margin, 0);
  cairo_rectangle(cr, margin, 0, width, rows);
  cairo_fill(cr);
  cairo_restore(cr);
  return true;
}

}  // namespace

float signal_level(float raw) {
  if (tuner.mode != TUNER_MODE_FM) return raw;
  float offset = static_cast<float>(conf.signal.offset);
  switch (conf.signal.unit) {
    case SIGNAL_UNIT_DBM:
      return raw - 120.0f + offset;
    case SIGNAL_UNIT_DBUV:
      return raw - 11.25f + offset;
    default:
      return raw + offset;
  }
}

const char* signal_unit() {
  if (tuner.mode != TUNER_MODE_FM) return "";
  switch (conf.signal.unit) {
    case SIGNAL_UNIT_DBM:
      return "dBm";
    case SIGNAL_UNIT_DBUV:
      return "dBµV";
    default:
      return "dBf";
  }
}

void signal_ring_init(int len) {
  gdk_rgba_parse(&graph_color_scale, "#AAAAAA");
  gdk_rgba_parse(&graph_color_border, "#646464");
  g_free(s.buffer);
  s.len = len > 0 ? len : GRAPH_DEFAULT_LEN;
  s.buffer = g_new(signal_sample, s.len);
  signal_clear();
}

void signal_init() {
  gtk_widget_add_events(ui.graph, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(ui.graph, "draw", G_CALLBACK(graph_draw), nullptr);
  g_signal_connect(ui.graph, "button-press-event", G_CALLBACK(graph_click), nullptr);
  signal_resize();
  // The window has been shown but not laid out yet: lay it out now, so that
  // the ring gets the graph's real width.
  gtk_container_check_resize(GTK_CONTAINER(ui.window));
  signal_ring_init(gtk_widget_get_allocated_width(ui.graph) - GRAPH_MARGIN);
  signal_display();
}

void signal_resize() { gtk_widget_set_size_request(ui.graph, -1, graph_height() + 12); }

void signal_display() {
  gtk_widget_set_visible(ui.graph, conf.signal.display == SIGNAL_DISPLAY_GRAPH);
  gtk_widget_set_visible(ui.p_signal, conf.signal.display == SIGNAL_DISPLAY_BAR);
}

void signal_push(float value, int stereo, int rds, int freq) {
  if (!s.len) return;
  s.pos = (s.pos + 1) % s.len;
  s.buffer[s.pos] = {value, rds, stereo, freq};
  pushes++;
}

void signal_queue_redraw() {
  if (!ui.graph) return;
  if (!redraw_follow_clock()) {
    gtk_widget_queue_draw(ui.graph);
    return;
  }
  if (redraw_widget && redraw_widget != ui.graph) redraw_send();
  if (!redraw_widget) {
    redraw_widget = ui.graph;
    g_object_add_weak_pointer(G_OBJECT(redraw_widget), (gpointer*)&redraw_widget);
  }
  if (!redraw_timer) redraw_timer = g_timeout_add(REDRAW_WAIT_MS, redraw_expired, nullptr);
}

void signal_forget_picture() { pic.valid = false; }

void signal_clear() {
  signal_forget_picture();
  s.pos = 0;
  for (int i = 0; i < s.len; i++) s.buffer[i] = {NAN, 0, 0, 0};
}

void signal_draw(cairo_t* cr, int width, const GdkRGBA& text) {
  if (s.len <= 0) return;
  const bool dbm = conf.signal.unit == SIGNAL_UNIT_DBM;
  const int margin = dbm ? 30 : GRAPH_MARGIN;
  const int w = std::min(s.len, width - margin);
  if (w <= 0) return;
  const double height = graph_height();

  // The scale follows the samples on screen. Doubles, so that no level the
  // tuner may report overflows the range.
  bool found = false;
  double max = 0, min = 0;
  for (int i = s.pos, j = 0; j < w; i = older(i), j++) {
    if (empty(s.buffer[i])) break;
    double v = displayed(s.buffer[i].value);
    if (!std::isfinite(v)) continue;
    double hi = std::ceil(v) + 0.0, lo = std::floor(v) + 0.0;  // + 0.0: no "-0" label
    if (!found || hi > max) max = hi;
    if (!found || lo < min) min = lo;
    found = true;
  }
  if (!found) return;
  if (max == min) max++;
  if (max - min == 1) min--;
  const double t = height / (max - min);

  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  GdkRGBA grid = text;
  grid.alpha = 0.25;
  cairo_pattern_t* dashes = conf.signal.grid ? dash_pattern(grid, margin + 2) : nullptr;

  // Step k of the scale lies at 6.5 + k * t with the value max - k; only
  // steps at least 13 px below the previous label are labelled. The walk
  // jumps from label to label, so it takes a few rounds per label however
  // large the range is; the cap ends it even where the doubles run out of
  // precision.
  if (t > 0 && std::isfinite(t)) {
    double previous = -12;
    double k = 0;
    const int rounds = 4 * (static_cast<int>(height) / 13 + 4);
    for (int round = 0; round < rounds; round++) {
      const double y = 6.5 + k * t;
      if (!(y <= height + 7)) break;
      if (!(y > previous + 13)) {
        k = std::max(k + 1, std::ceil((previous + 13 - 6.5) / t));
        continue;
      }
      const double value = max - k;
      gdk_cairo_set_source_rgba(cr, &graph_color_scale);
      cairo_move_to(cr, margin - 3, y);
      cairo_line_to(cr, margin + 2, y);
      cairo_stroke(cr);
      if (conf.signal.grid && value != min) {
        cairo_save(cr);
        if (dashes) {
          // A plain line through the dash pattern's pixels: what the dash
          // {1, 1} draws, without the stroker's cost of a dash per pixel.
          cairo_set_source(cr, dashes);
        } else {
          cairo_set_dash(cr, grid_pattern, G_N_ELEMENTS(grid_pattern), 0);
          gdk_cairo_set_source_rgba(cr, &grid);
        }
        cairo_move_to(cr, margin + 2, y);
        cairo_line_to(cr, s.len + margin, y);
        cairo_stroke(cr);
        cairo_restore(cr);
      }
      char label[64];
      g_snprintf(label, sizeof(label), "%*.0f", dbm ? 4 : 3, value);
      gdk_cairo_set_source_rgba(cr, &text);
      cairo_move_to(cr, -2, std::round(y + 5));
      cairo_show_text(cr, label);
      previous = y;
      k++;
    }
  }

  if (dashes) cairo_pattern_destroy(dashes);

  if (!columns_from_picture(cr, w, margin, height, min, max, t))
    draw_columns(cr, margin, w, 1, w, height, min, t);

  gdk_cairo_set_source_rgba(cr, &graph_color_border);
  cairo_move_to(cr, margin - 0.5, 6.5);
  cairo_line_to(cr, margin - 0.5, height + 6.5);
  cairo_line_to(cr, s.len + margin, height + 6.5);
  cairo_stroke(cr);
}

gboolean graph_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  GdkRGBA text;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
  signal_draw(cr, gtk_widget_get_allocated_width(widget), text);
  return FALSE;
}

gboolean graph_click(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 3) signal_clear();
  return FALSE;
}

char* signal_tooltip_text() {
  if (!tuner.signal_samples) return nullptr;
  float average = signal_level(static_cast<float>(tuner.signal_sum / tuner.signal_samples));
  const char* unit = signal_unit();
  return g_markup_printf_escaped("average signal: <b>%.1f%s%s</b> (%d samples)", average,
                                 *unit ? " " : "", unit, tuner.signal_samples);
}

gboolean signal_tooltip(GtkWidget*, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  char* markup = signal_tooltip_text();
  if (!markup) return FALSE;
  gtk_tooltip_set_markup(tooltip, markup);
  g_free(markup);
  return TRUE;
}
