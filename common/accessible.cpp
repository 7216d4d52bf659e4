/*
 * Gives widgets the names and descriptions that screen readers get through ATK. A recursive walk
 * names buttons without a readable label from their tooltips and connects a handler that copies
 * later tooltip changes. Widgets with changing descriptions sit in a shared list polled by one
 * timer, which starts with the first entry and is removed with the last. Each entry hangs on its
 * widget as object data, whose destroy function unlinks and frees it.
 */
#include "accessible.h"

#include <cctype>
#include <cstring>

namespace {

// A label made of symbols only ("↔", "↻") tells a screen reader nothing.
bool says_something(const char* label) {
  if (!label) return false;
  // The cast is needed because UTF-8 bytes above 127 can be negative as char, which isalnum does
  // not accept.
  for (const char* p = label; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) return true;
  return false;
}

void name_from_tooltip(GtkWidget* button) {
  char* text = gtk_widget_get_tooltip_text(button);
  // An empty or missing tooltip leaves the current name in place.
  if (text && *text) atk_object_set_name(gtk_widget_get_accessible(button), text);
  g_free(text);
}

void on_tooltip_changed(GObject* object, GParamSpec*, gpointer) {
  name_from_tooltip(GTK_WIDGET(object));
}

void visit(GtkWidget* widget, gpointer) {
  if (GTK_IS_BUTTON(widget) && !says_something(gtk_button_get_label(GTK_BUTTON(widget)))) {
    // The mark keeps a repeated walk from connecting the handler twice; the name itself is
    // refreshed on every visit.
    if (!g_object_get_data(G_OBJECT(widget), "accessible-named")) {
      g_object_set_data(G_OBJECT(widget), "accessible-named", GINT_TO_POINTER(1));
      g_signal_connect(widget, "notify::tooltip-text", G_CALLBACK(on_tooltip_changed), nullptr);
    }
    name_from_tooltip(widget);
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), visit, nullptr);
}

struct describer {
  GtkWidget* widget;
  accessible_describe_fn describe;
  gpointer data;
};

// One timer serves every described widget: an idle program wakes once a second for all.
GList* describers;
guint describe_timer;

void describe(describer* d) {
  char* text = d->describe(d->widget, d->data);
  if (!text) return;
  AtkObject* accessible = gtk_widget_get_accessible(d->widget);
  const char* old = atk_object_get_description(accessible);
  if (!old || strcmp(old, text) != 0) atk_object_set_description(accessible, text);
  g_free(text);
}

gboolean describe_all(gpointer) {
  for (GList* l = describers; l; l = l->next) describe(static_cast<describer*>(l->data));
  return G_SOURCE_CONTINUE;
}

void describer_free(gpointer p) {
  describers = g_list_remove(describers, p);
  g_free(p);
  if (!describers && describe_timer) {
    g_source_remove(describe_timer);
    describe_timer = 0;
  }
}

}  // namespace

void accessible_name_buttons(GtkWidget* root) {
  if (root) visit(root, nullptr);
}

void accessible_set(GtkWidget* widget, const char* name, const char* description) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (name) atk_object_set_name(accessible, name);
  if (description) atk_object_set_description(accessible, description);
}

void accessible_keep_described(GtkWidget* widget, const char* name, accessible_describe_fn describe_fn,
                               gpointer data) {
  accessible_set(widget, name, nullptr);
  auto* d = g_new0(describer, 1);
  d->widget = widget;
  d->describe = describe_fn;
  d->data = data;
  // Linked before the object data is set below: a second call for the same widget frees the
  // earlier describer there, and the list, not empty, keeps the timer running.
  describers = g_list_prepend(describers, d);
  if (!describe_timer) describe_timer = g_timeout_add_seconds(1, describe_all, nullptr);
  describe(d);
  // The description goes with the widget.
  g_object_set_data_full(G_OBJECT(widget), "accessible-describer", d, describer_free);
}
