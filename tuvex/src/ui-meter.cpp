#include "ui-meter.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A drawing area that asks for the size of what it draws.
struct TuvexDrawn {
  GtkDrawingArea parent;
};
struct TuvexDrawnClass {
  GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(TuvexDrawn, tuvex_drawn, GTK_TYPE_DRAWING_AREA)

namespace {

constexpr char KEY[] = "tuvex-drawn";

// The meter's nodes as the toolkit's progress bar has them, and how far the
// bar is filled: 0 empty, 1 part, 2 full (the trough's "empty" and "full").
struct bar_nodes {
  GtkStyleContext* bar = nullptr;
  GtkStyleContext* trough = nullptr;
  GtkStyleContext* progress = nullptr;
};

struct drawn {
  bool meter = false;
  float xalign = 0.5f;
  int width_chars = 0;
  std::string label;
  bool use_markup = false;
  std::string css_class;
  double fraction = 0;
  PangoLayout* layout = nullptr;  // made when first needed, dropped on a style change
  int char_width = -1;            // of the font, in Pango units; -1: not known yet
  bar_nodes nodes[3];
  // Where the last drawing put the trough's content, the progress's least
  // width and the text, so that a change redraws only the columns it touches.
  int trough_x = -1;
  int trough_w = 0;
  int progress_min_w = 0;
  int text_x = 0;
  int text_w = 0;
  int min_width = -1;  // the size asked for
  int width = -1;
  int height = -1;
};

drawn* of(GtkWidget* widget) {
  return static_cast<drawn*>(g_object_get_data(G_OBJECT(widget), KEY));
}

void drop_nodes(drawn* d) {
  for (auto& n : d->nodes) {
    for (GtkStyleContext** c : {&n.bar, &n.trough, &n.progress})
      if (*c) g_object_unref(*c);
    n = {};
  }
}

void drop_style(drawn* d) {
  if (d->layout) g_object_unref(d->layout);
  d->layout = nullptr;
  d->char_width = -1;
  drop_nodes(d);
}

void destroy(gpointer data) {
  auto* d = static_cast<drawn*>(data);
  drop_style(d);
  delete d;
}

PangoLayout* layout_of(GtkWidget* widget, drawn* d) {
  if (!d->layout) {
    d->layout = gtk_widget_create_pango_layout(widget, nullptr);
    if (d->use_markup)
      pango_layout_set_markup(d->layout, d->label.c_str(), -1);
    else
      pango_layout_set_text(d->layout, d->label.c_str(), -1);
  }
  return d->layout;
}

// One node below parent, the way the toolkit's style machinery sees it.
GtkStyleContext* node(GtkStyleContext* parent, const GtkWidgetPath* parent_path, GType type,
                      const char* name, std::initializer_list<const char*> classes,
                      GtkStateFlags state) {
  GtkWidgetPath* path = gtk_widget_path_copy(parent_path);
  gtk_widget_path_append_type(path, type);
  gtk_widget_path_iter_set_object_name(path, -1, name);
  for (const char* c : classes)
    if (c) gtk_widget_path_iter_add_class(path, -1, c);
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  gtk_style_context_set_parent(context, parent);
  gtk_style_context_set_state(context, state);
  gtk_widget_path_unref(path);
  return context;
}

const bar_nodes& nodes_of(GtkWidget* widget, drawn* d, int fill) {
  bar_nodes& n = d->nodes[fill];
  GtkStateFlags state = gtk_widget_get_state_flags(widget);
  if (n.bar) {
    for (GtkStyleContext* c : {n.bar, n.trough, n.progress})
      if (gtk_style_context_get_state(c) != state) gtk_style_context_set_state(c, state);
    return n;
  }
  GtkStyleContext* own = gtk_widget_get_style_context(widget);
  n.bar = node(own, gtk_widget_get_path(widget), GTK_TYPE_PROGRESS_BAR, "progressbar",
               {"horizontal", d->css_class.c_str()}, state);
  n.trough = node(n.bar, gtk_style_context_get_path(n.bar), GTK_TYPE_WIDGET, "trough",
                  {fill == 0   ? "empty"
                   : fill == 2 ? "full"
                               : nullptr},
                  state);
  // The bar marks its progress as touching the trough's left end only.
  n.progress = node(n.trough, gtk_style_context_get_path(n.trough), GTK_TYPE_WIDGET, "progress",
                    {"left"}, state);
  return n;
}

// Margin, border and padding of a node, added up.
GtkBorder extra(GtkStyleContext* c) {
  GtkStateFlags state = gtk_style_context_get_state(c);
  GtkBorder m, b, p;
  gtk_style_context_get_margin(c, state, &m);
  gtk_style_context_get_border(c, state, &b);
  gtk_style_context_get_padding(c, state, &p);
  auto sum = [](int a, int b, int c) { return static_cast<gint16>(a + b + c); };
  return {sum(m.left, b.left, p.left), sum(m.right, b.right, p.right), sum(m.top, b.top, p.top),
          sum(m.bottom, b.bottom, p.bottom)};
}

int min_height(GtkStyleContext* c) {
  int h = 0;
  gtk_style_context_get(c, gtk_style_context_get_state(c), "min-height", &h, nullptr);
  return h;
}

int min_width(GtkStyleContext* c) {
  int w = 0;
  gtk_style_context_get(c, gtk_style_context_get_state(c), "min-width", &w, nullptr);
  return w;
}

// The size the toolkit's progress bar of this class asks for. Sizes in the
// style sheet may be fractions of a pixel, which the bar rounds up and a
// style context gives only rounded, so a bar of the kind is asked.
void probe_size(drawn* d) {
  GtkWidget* probe = g_object_ref_sink(gtk_progress_bar_new());
  gtk_widget_show(probe);  // a hidden widget asks for nothing
  if (!d->css_class.empty())
    gtk_style_context_add_class(gtk_widget_get_style_context(probe), d->css_class.c_str());
  gtk_widget_get_preferred_width(probe, &d->min_width, &d->width);
  gtk_widget_get_preferred_height(probe, &d->height, nullptr);
  g_object_unref(probe);
}

// The size a label of this text and width would ask for.
void text_size(GtkWidget* widget, drawn* d, int* w, int* h) {
  PangoLayout* layout = layout_of(widget, d);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  int width = logical.width;
  if (d->width_chars > 0) {
    // The font's metrics take a shaping of sample text: once per style.
    if (d->char_width < 0) {
      PangoContext* context = pango_layout_get_context(layout);
      PangoFontMetrics* metrics =
          pango_context_get_metrics(context, pango_context_get_font_description(context),
                                    pango_context_get_language(context));
      d->char_width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                               pango_font_metrics_get_approximate_digit_width(metrics));
      pango_font_metrics_unref(metrics);
    }
    width = std::max(width, d->char_width * d->width_chars);
  }
  *w = PANGO_PIXELS_CEIL(width);
  *h = PANGO_PIXELS_CEIL(logical.height);
}

// Asks for a new size only when it changes: the only time a change of text
// costs a layout of the window.
void update_size(GtkWidget* widget, drawn* d) {
  int min_w = d->min_width, w = d->width, h = d->height;
  if (d->meter) {
    probe_size(d);
  } else {
    text_size(widget, d, &d->width, &d->height);
    d->min_width = d->width;
  }
  if (min_w >= 0 && (min_w != d->min_width || w != d->width || h != d->height))
    gtk_widget_queue_resize(widget);
}

void preferred_width(GtkWidget* widget, int* minimum, int* natural) {
  drawn* d = of(widget);
  if (d && d->width < 0) update_size(widget, d);
  *minimum = d ? d->min_width : 0;
  *natural = d ? d->width : 0;
}

void preferred_height(GtkWidget* widget, int* minimum, int* natural) {
  drawn* d = of(widget);
  if (d && d->width < 0) update_size(widget, d);
  *minimum = *natural = d ? d->height : 0;
}

void render_box(GtkStyleContext* c, cairo_t* cr, double x, double y, double w, double h) {
  GtkStateFlags state = gtk_style_context_get_state(c);
  GtkBorder m;
  gtk_style_context_get_margin(c, state, &m);
  x += m.left;
  y += m.top;
  w -= m.left + m.right;
  h -= m.top + m.bottom;
  if (w <= 0 || h <= 0) return;
  gtk_render_background(c, cr, x, y, w, h);
  gtk_render_frame(c, cr, x, y, w, h);
}

// The content box of a node laid out at (x, y, w, h).
void content(GtkStyleContext* c, int* x, int* y, int* w, int* h) {
  GtkBorder e = extra(c);
  *x += e.left;
  *y += e.top;
  *w -= e.left + e.right;
  *h -= e.top + e.bottom;
}

void draw_bar(GtkWidget* widget, drawn* d, cairo_t* cr, int width, int height) {
  int fill = d->fraction <= 0 ? 0 : d->fraction >= 1 ? 2 : 1;
  const bar_nodes& n = nodes_of(widget, d, fill);

  int x = 0, y = 0, w = width, h = height;
  render_box(n.bar, cr, x, y, w, h);
  content(n.bar, &x, &y, &w, &h);
  // The trough takes the bar's width at its own height, at the bottom. Its
  // height is what the bar asked for beyond its own edges (it holds the bar's
  // only content).
  GtkBorder be = extra(n.bar);
  int trough_h = std::min(h, d->height - be.top - be.bottom);
  y += h - trough_h;
  h = trough_h;
  render_box(n.trough, cr, x, y, w, h);
  // The progress at its own height, centred on the trough's content, which
  // it may overlap. Its least height, when the style sheet gives it the
  // trough's, is the trough's rounded as the bar rounds it.
  GtkBorder te = extra(n.trough);
  int trough_min = trough_h - te.top - te.bottom;
  content(n.trough, &x, &y, &w, &h);
  GtkBorder pe = extra(n.progress);
  int progress_min = min_height(n.progress);
  if (progress_min == min_height(n.trough)) progress_min = std::max(progress_min, trough_min);
  int progress_h = progress_min + pe.top + pe.bottom;
  d->trough_x = x;
  d->trough_w = w;
  d->progress_min_w = min_width(n.progress) + pe.left + pe.right;
  int progress_w = std::max(d->progress_min_w, static_cast<int>(w * d->fraction));
  render_box(n.progress, cr, x, y + (h - progress_h) / 2, progress_w, progress_h);
}

// Where a label of this width starts its text; notes the columns the
// glyphs take, which may reach past the text's logical extents.
int text_columns(GtkWidget* widget, drawn* d, int width) {
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout_of(widget, d), &ink, &logical);
  float xalign = d->xalign;
  if (gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL) xalign = 1.0f - xalign;
  int x = static_cast<int>(std::floor(xalign * (width - logical.width) - logical.x));
  int left = std::min(0, ink.x - logical.x), right = std::max(logical.width, ink.x + ink.width);
  d->text_x = x + left;
  d->text_w = right - left;
  return x;
}

void draw_text(GtkWidget* widget, drawn* d, cairo_t* cr, int width, int height) {
  d->text_w = 0;
  if (d->label.empty()) return;
  PangoLayout* layout = layout_of(widget, d);
  double x = text_columns(widget, d, width);
  double y;
  if (d->meter) {
    // Where a label laid over the bar and centred on it puts its text.
    int text_w = 0, text_h = 0;
    text_size(widget, d, &text_w, &text_h);
    y = (height - text_h) / 2;
  } else {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    y = std::floor(std::max((height - logical.height) * 0.5, 0.0));
  }
  gtk_render_layout(gtk_widget_get_style_context(widget), cr, x, y, layout);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr) {
  drawn* d = of(widget);
  if (!d) return FALSE;
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  if (d->meter) draw_bar(widget, d, cr, width, height);
  draw_text(widget, d, cr, width, height);
  return FALSE;
}

void on_style_updated(GtkWidget* widget) {
  GTK_WIDGET_CLASS(tuvex_drawn_parent_class)->style_updated(widget);
  if (drawn* d = of(widget)) {
    drop_style(d);
    update_size(widget, d);
  }
}

void on_state_changed(GtkWidget* widget, GtkStateFlags, gpointer) { gtk_widget_queue_draw(widget); }

GtkWidget* make(drawn* d, AtkRole role) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(tuvex_drawn_get_type(), nullptr));
  g_object_set_data_full(G_OBJECT(widget), KEY, d, destroy);
  g_signal_connect(widget, "state-flags-changed", G_CALLBACK(on_state_changed), nullptr);
  atk_object_set_role(gtk_widget_get_accessible(widget), role);
  return widget;
}

// Redraws the columns of two spans, or all of the widget before its first
// drawing. Whatever lies beside a meter in these columns, such as the
// shadows of the buttons above, is drawn again with it, so the fewer the
// better.
void redraw_columns(GtkWidget* widget, drawn* d, int x0, int w0, int x1, int w1) {
  if (d->trough_x < 0) {
    gtk_widget_queue_draw(widget);
    return;
  }
  constexpr int EDGE = 4;  // rounded corners, borders and margins around the end
  int height = gtk_widget_get_allocated_height(widget);
  for (auto [x, w] : {std::pair{x0, w0}, std::pair{x1, w1}})
    if (w > 0) gtk_widget_queue_draw_area(widget, x - EDGE, 0, w + 2 * EDGE, height);
}

int progress_end(const drawn* d, double fraction) {
  return d->trough_x + std::max(d->progress_min_w, static_cast<int>(d->trough_w * fraction));
}

void set(GtkWidget* widget, const char* text, bool markup) {
  drawn* d = of(widget);
  if (!d) return;
  if (!text) text = "";
  if (d->use_markup == markup && d->label == text) return;
  d->label = text;
  d->use_markup = markup;
  if (d->layout) {
    if (markup)
      pango_layout_set_markup(d->layout, text, -1);
    else
      pango_layout_set_text(d->layout, text, -1);
  }
  atk_object_set_name(gtk_widget_get_accessible(widget), ui_text_get_text(widget).c_str());
  if (!d->meter) {
    update_size(widget, d);
    gtk_widget_queue_draw(widget);
    return;
  }
  // A meter redraws the columns of its old and its new text.
  int old_x = d->text_x, old_w = d->text_w;
  if (!d->label.empty())
    text_columns(widget, d, gtk_widget_get_allocated_width(widget));
  else
    d->text_w = 0;
  redraw_columns(widget, d, old_x, old_w, d->text_x, d->text_w);
}

}  // namespace

static void tuvex_drawn_class_init(TuvexDrawnClass* klass) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->draw = on_draw;
  widget->style_updated = on_style_updated;
  widget->get_preferred_width = preferred_width;
  widget->get_preferred_height = preferred_height;
}

static void tuvex_drawn_init(TuvexDrawn*) {}

GtkWidget* ui_text_new(float xalign, int width_chars) {
  auto* d = new drawn;
  d->xalign = xalign;
  d->width_chars = std::max(width_chars, 0);
  return make(d, ATK_ROLE_LABEL);
}

GtkWidget* ui_meter_new(const char* css_class) {
  auto* d = new drawn;
  d->meter = true;
  d->css_class = css_class ? css_class : "";
  GtkWidget* widget = make(d, ATK_ROLE_PROGRESS_BAR);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), d->css_class.c_str());
  return widget;
}

void ui_text_set_markup(GtkWidget* widget, const char* markup) { set(widget, markup, true); }
void ui_text_set_text(GtkWidget* widget, const char* text) { set(widget, text, false); }

const char* ui_text_get_label(GtkWidget* widget) {
  drawn* d = of(widget);
  return d ? d->label.c_str() : "";
}

std::string ui_text_get_text(GtkWidget* widget) {
  drawn* d = of(widget);
  if (!d) return "";
  if (!d->use_markup) return d->label;
  char* text = nullptr;
  if (!pango_parse_markup(d->label.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return "";
  std::string out = text;
  g_free(text);
  return out;
}

bool ui_text_get_use_markup(GtkWidget* widget) {
  drawn* d = of(widget);
  return d && d->use_markup;
}

bool ui_is_text(GtkWidget* widget) { return widget && of(widget); }

int ui_text_get_width_chars(GtkWidget* widget) {
  drawn* d = of(widget);
  return d && d->width_chars > 0 ? d->width_chars : -1;
}

float ui_text_get_xalign(GtkWidget* widget) {
  drawn* d = of(widget);
  return d ? d->xalign : 0.5f;
}

void ui_meter_set_fraction(GtkWidget* meter, double fraction) {
  drawn* d = of(meter);
  if (!d) return;
  fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  if (fraction == d->fraction) return;
  auto fill = [](double f) { return f <= 0 ? 0 : f >= 1 ? 2 : 1; };
  bool same_fill = fill(fraction) == fill(d->fraction);
  int old_end = progress_end(d, d->fraction), new_end = progress_end(d, fraction);
  d->fraction = fraction;
  // A bar empty or full may look different as a whole.
  if (!same_fill)
    gtk_widget_queue_draw(meter);
  else
    redraw_columns(meter, d, std::min(old_end, new_end), std::abs(new_end - old_end), 0, 0);
}

double ui_meter_get_fraction(GtkWidget* meter) {
  drawn* d = of(meter);
  return d ? d->fraction : 0.0;
}
