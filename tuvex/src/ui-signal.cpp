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

int older(int i) { return i ? i - 1 : s.len - 1; }
int newer(int i) { return (i + 1) % s.len; }

float displayed(float raw) { return tuner.mode == 0 ? signal_level(raw) : raw; }

const GdkRGBA& sample_color(const signal_sample& sample) {
  bool dark = conf.interface.dark_theme;
  if (sample.rds) return dark ? conf.signal.color_rds_dark : conf.signal.color_rds;
  if (sample.stereo) return dark ? conf.signal.color_stereo_dark : conf.signal.color_stereo;
  return dark ? conf.signal.color_mono_dark : conf.signal.color_mono;
}

int graph_height() { return conf.signal.height; }

}  // namespace

float signal_level(float raw) {
  if (tuner.mode != 0) return raw;
  float offset = static_cast<float>(conf.signal.offset);
  switch (conf.signal.unit) {
    case 1:
      return raw - 120.0f + offset;
    case 2:
      return raw - 11.25f + offset;
    default:
      return raw + offset;
  }
}

const char* signal_unit() {
  if (tuner.mode != 0) return "";
  switch (conf.signal.unit) {
    case 1:
      return "dBm";
    case 2:
      return "dBµV";
    default:
      return "dBf";
  }
}

void signal_init() {
  gdk_rgba_parse(&graph_color_scale, "#AAAAAA");
  gdk_rgba_parse(&graph_color_border, "#646464");
  int width = gtk_widget_get_allocated_width(ui.graph);
  s.len = width - GRAPH_MARGIN > 1 ? width - GRAPH_MARGIN : GRAPH_DEFAULT_LEN;
  s.buffer = g_new(signal_sample, s.len);
  gtk_widget_add_events(ui.graph, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(ui.graph, "draw", G_CALLBACK(graph_draw), nullptr);
  g_signal_connect(ui.graph, "button-press-event", G_CALLBACK(graph_click), nullptr);
  signal_resize();
  signal_clear();
  signal_display();
}

void signal_resize() { gtk_widget_set_size_request(ui.graph, -1, graph_height() + 12); }

void signal_display() {
  gtk_widget_set_visible(ui.graph, conf.signal.display == 1);
  gtk_widget_set_visible(ui.p_signal, conf.signal.display == 2);
}

void signal_push(float value, int stereo, int rds, int freq) {
  if (!s.len) return;
  s.pos = (s.pos + 1) % s.len;
  s.buffer[s.pos] = {value, rds, stereo, freq};
}

void signal_clear() {
  s.pos = 0;
  for (int i = 0; i < s.len; i++) s.buffer[i] = {NAN, 0, 0, 0};
}

gboolean graph_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  if (!s.len) return FALSE;
  const bool dbm = conf.signal.unit == 1;
  const int margin = dbm ? 30 : GRAPH_MARGIN;
  const int w = std::min(s.len, gtk_widget_get_allocated_width(widget) - margin);
  if (w <= 0) return FALSE;
  const double height = graph_height();

  // The scale follows the samples on screen.
  bool found = false;
  int max = 0, min = 0;
  for (int i = s.pos, j = 0; j < w; i = older(i), j++) {
    if (empty(s.buffer[i])) break;
    float v = displayed(s.buffer[i].value);
    int hi = static_cast<int>(std::ceil(v)), lo = static_cast<int>(std::floor(v));
    if (!found || hi > max) max = hi;
    if (!found || lo < min) min = lo;
    found = true;
  }
  if (!found) return FALSE;
  if (max == min) max++;
  if (max - min == 1) min--;
  const double t = height / (max - min);

  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  GdkRGBA text;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
  GdkRGBA grid = text;
  grid.alpha = 0.25;

  double previous = -12;
  int value = max;
  for (double y = 6.5; y <= height + 7; y += t, value--) {
    if (y <= previous + 13) continue;
    gdk_cairo_set_source_rgba(cr, &graph_color_scale);
    cairo_move_to(cr, margin - 3, y);
    cairo_line_to(cr, margin + 2, y);
    cairo_stroke(cr);
    if (conf.signal.grid && value != min) {
      cairo_save(cr);
      cairo_set_dash(cr, grid_pattern, G_N_ELEMENTS(grid_pattern), 0);
      gdk_cairo_set_source_rgba(cr, &grid);
      cairo_move_to(cr, margin + 2, y);
      cairo_line_to(cr, s.len + margin, y);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
    char label[16];
    g_snprintf(label, sizeof(label), dbm ? "%4d" : "%3d", value);
    gdk_cairo_set_source_rgba(cr, &text);
    cairo_move_to(cr, -2, std::round(y + 5));
    cairo_show_text(cr, label);
    previous = y;
  }

  for (int j = w, i = s.pos; j >= 1; j--, i = older(i)) {
    const signal_sample& sample = s.buffer[i];
    if (empty(sample)) continue;
    float v = sample.value;
    if (conf.signal.avg) {
      float sum = v;
      int n = 1;
      const signal_sample& o = s.buffer[older(i)];
      const signal_sample& nw = s.buffer[newer(i)];
      if (j != 1 && !empty(o) && o.freq == sample.freq) sum += o.value, n++;
      if (j != w && !empty(nw) && nw.freq == sample.freq) sum += nw.value, n++;
      v = sum / n;
    }
    double x = margin + j;
    gdk_cairo_set_source_rgba(cr, &sample_color(sample));
    cairo_move_to(cr, x, height + 6);
    cairo_line_to(cr, x, height + 6 - (displayed(v) - min) * t);
    cairo_stroke(cr);
  }

  gdk_cairo_set_source_rgba(cr, &graph_color_border);
  cairo_move_to(cr, margin - 0.5, 6.5);
  cairo_line_to(cr, margin - 0.5, height + 6.5);
  cairo_line_to(cr, s.len + margin, height + 6.5);
  cairo_stroke(cr);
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
