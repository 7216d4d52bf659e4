#include "accessible.h"

#include <cctype>
#include <cstring>
#include <vector>

#include <gtk/gtk-a11y.h>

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

bool has_name(GtkWidget* widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name && *name;
}

// The label's words: "RDS timeout [s]:" gives "RDS timeout [s]".
char* words_of(GtkWidget* label) {
  const char* text = gtk_label_get_text(GTK_LABEL(label));
  if (!says_something(text)) return nullptr;
  char* words = g_strstrip(g_strdup(text));
  size_t n = strlen(words);
  while (n > 0 && (words[n - 1] == ':' || words[n - 1] == ' ')) words[--n] = '\0';
  return words;
}

// The label left of field in its grid row, nearest first.
GtkWidget* grid_label(GtkWidget* grid, GtkWidget* field) {
  int left = 0, top = 0;
  gtk_container_child_get(GTK_CONTAINER(grid), field, "left-attach", &left, "top-attach", &top,
                          nullptr);
  for (int column = left - 1; column >= 0; column--) {
    GtkWidget* at = gtk_grid_get_child_at(GTK_GRID(grid), column, top);
    if (at && GTK_IS_LABEL(at)) return at;
    if (at) return nullptr;
  }
  return nullptr;
}

GtkWidget* box_label(GtkWidget* box, GtkWidget* field) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* before = nullptr;
  for (GList* l = children; l && l->data != field; l = l->next) before = GTK_WIDGET(l->data);
  g_list_free(children);
  return before && GTK_IS_LABEL(before) ? before : nullptr;
}

// A label's links are objects of their own that answer a screen reader's
// state query with nothing once their label has gone, and the accessibility
// bridge keeps asking for as long as it holds them: every later query of the
// program would log criticals. Saying that they are gone as they go drops
// them from the bridge.
// Whether the label shows links now; once it has, its accessible may hold
// link objects for as long as it lives.
void note_links(GtkWidget* label) {
  if (g_object_get_data(G_OBJECT(label), "accessible-had-links")) return;
  const char* text = gtk_label_get_label(GTK_LABEL(label));
  if (gtk_label_get_use_markup(GTK_LABEL(label)) && text && strstr(text, "<a "))
    g_object_set_data(G_OBJECT(label), "accessible-had-links", GINT_TO_POINTER(1));
}

void on_label_changed(GtkWidget* label, GParamSpec*, gpointer) { note_links(label); }

void links_gone(GtkWidget* label, gpointer) {
  // Only a label that showed links has any; asking every other label for its
  // accessible as it goes would make one for each, which the toolkit places
  // among its siblings: a list of thousands took seconds to destroy.
  if (!g_object_get_data(G_OBJECT(label), "accessible-had-links")) return;
  AtkObject* accessible = gtk_widget_get_accessible(label);
  for (int i = atk_object_get_n_accessible_children(accessible) - 1; i >= 0; i--) {
    AtkObject* link = atk_object_ref_accessible_child(accessible, i);
    if (link && !GTK_IS_ACCESSIBLE(link))
      atk_object_notify_state_change(link, ATK_STATE_DEFUNCT, TRUE);
    if (link) g_object_unref(link);
  }
}

gboolean on_parent_set(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_LABEL(widget) && !g_object_get_data(widget, "accessible-links-gone")) {
    g_object_set_data(widget, "accessible-links-gone", GINT_TO_POINTER(1));
    note_links(GTK_WIDGET(widget));
    g_signal_connect(widget, "notify::label", G_CALLBACK(on_label_changed), nullptr);
    g_signal_connect(widget, "notify::use-markup", G_CALLBACK(on_label_changed), nullptr);
    g_signal_connect(widget, "destroy", G_CALLBACK(links_gone), nullptr);
  }
  return TRUE;
}

// Some of the toolkit's accessibles (the entry's and the spin button's among
// them) answer a state query with no state set at all once their widget has
// gone, where the others say "defunct"; the bridge keeps asking those it
// still holds, on every query, and each answer logs criticals. Every public
// accessible class answers through one function that turns "nothing" into
// "defunct".
struct mended {
  GType type;
  AtkStateSet* (*ref_state_set)(AtkObject*);
};
std::vector<mended> mends;

// A class's own answer chains up through its parent class's function, which
// is this one too: the frames say which level of the object is answering,
// so the chained call goes on from the level above.
struct asking {
  AtkObject* accessible;
  GType level;
};
std::vector<asking> asked;

AtkStateSet* ref_state_set(AtkObject* accessible) {
  GType start = G_OBJECT_TYPE(accessible);
  if (!asked.empty() && asked.back().accessible == accessible)
    start = g_type_parent(asked.back().level);
  for (GType t = start; t; t = g_type_parent(t))
    for (const mended& m : mends)
      if (m.type == t) {
        asked.push_back({accessible, t});
        AtkStateSet* set = m.ref_state_set ? m.ref_state_set(accessible) : nullptr;
        asked.pop_back();
        if (!set) {
          set = atk_state_set_new();
          atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        }
        return set;
      }
  return atk_state_set_new();
}

void mend_toolkit() {
  static bool mended_once = false;
  if (mended_once) return;
  mended_once = true;
  // Every class is made, and its own answer noted, before any is changed: a
  // class copies its parent's functions when it is made. Classes made later
  // copy the mended function, which answers for them as their nearest noted
  // ancestor would.
  const GType types[] = {
      GTK_TYPE_ARROW_ACCESSIBLE,
      GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE,
      GTK_TYPE_BUTTON_ACCESSIBLE,
      GTK_TYPE_CELL_ACCESSIBLE,
      GTK_TYPE_CHECK_MENU_ITEM_ACCESSIBLE,
      GTK_TYPE_COMBO_BOX_ACCESSIBLE,
      GTK_TYPE_CONTAINER_ACCESSIBLE,
      GTK_TYPE_CONTAINER_CELL_ACCESSIBLE,
      GTK_TYPE_ENTRY_ACCESSIBLE,
      GTK_TYPE_EXPANDER_ACCESSIBLE,
      GTK_TYPE_FLOW_BOX_ACCESSIBLE,
      GTK_TYPE_FLOW_BOX_CHILD_ACCESSIBLE,
      GTK_TYPE_FRAME_ACCESSIBLE,
      GTK_TYPE_ICON_VIEW_ACCESSIBLE,
      GTK_TYPE_IMAGE_ACCESSIBLE,
      GTK_TYPE_IMAGE_CELL_ACCESSIBLE,
      GTK_TYPE_LABEL_ACCESSIBLE,
      GTK_TYPE_LEVEL_BAR_ACCESSIBLE,
      GTK_TYPE_LINK_BUTTON_ACCESSIBLE,
      GTK_TYPE_LIST_BOX_ACCESSIBLE,
      GTK_TYPE_LIST_BOX_ROW_ACCESSIBLE,
      GTK_TYPE_LOCK_BUTTON_ACCESSIBLE,
      GTK_TYPE_MENU_ACCESSIBLE,
      GTK_TYPE_MENU_BUTTON_ACCESSIBLE,
      GTK_TYPE_MENU_ITEM_ACCESSIBLE,
      GTK_TYPE_MENU_SHELL_ACCESSIBLE,
      GTK_TYPE_NOTEBOOK_ACCESSIBLE,
      GTK_TYPE_NOTEBOOK_PAGE_ACCESSIBLE,
      GTK_TYPE_PANED_ACCESSIBLE,
      GTK_TYPE_POPOVER_ACCESSIBLE,
      GTK_TYPE_PROGRESS_BAR_ACCESSIBLE,
      GTK_TYPE_RADIO_BUTTON_ACCESSIBLE,
      GTK_TYPE_RADIO_MENU_ITEM_ACCESSIBLE,
      GTK_TYPE_RANGE_ACCESSIBLE,
      GTK_TYPE_RENDERER_CELL_ACCESSIBLE,
      GTK_TYPE_SCALE_ACCESSIBLE,
      GTK_TYPE_SCALE_BUTTON_ACCESSIBLE,
      GTK_TYPE_SCROLLED_WINDOW_ACCESSIBLE,
      GTK_TYPE_SPINNER_ACCESSIBLE,
      GTK_TYPE_SPIN_BUTTON_ACCESSIBLE,
      GTK_TYPE_STACK_ACCESSIBLE,
      GTK_TYPE_STATUSBAR_ACCESSIBLE,
      GTK_TYPE_SWITCH_ACCESSIBLE,
      GTK_TYPE_TEXT_CELL_ACCESSIBLE,
      GTK_TYPE_TEXT_VIEW_ACCESSIBLE,
      GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE,
      GTK_TYPE_TOPLEVEL_ACCESSIBLE,
      GTK_TYPE_TREE_VIEW_ACCESSIBLE,
      GTK_TYPE_WIDGET_ACCESSIBLE,
      GTK_TYPE_WINDOW_ACCESSIBLE,
  };
  std::vector<AtkObjectClass*> classes;
  for (GType type : types)
    classes.push_back(static_cast<AtkObjectClass*>(g_type_class_ref(type)));  // kept for good
  for (size_t i = 0; i < classes.size(); i++)
    mends.push_back({types[i], classes[i]->ref_state_set});
  for (AtkObjectClass* c : classes) c->ref_state_set = ref_state_set;
  // Labels are watched from the moment they are put into a container.
  g_signal_add_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), 0, on_parent_set,
                             nullptr, nullptr);
}

void name_field(GtkWidget* field, gpointer) {
  if (GTK_IS_ENTRY(field) && !has_name(field)) {
    char* tooltip = gtk_widget_get_tooltip_text(field);
    if (tooltip && *tooltip) atk_object_set_name(gtk_widget_get_accessible(field), tooltip);
    g_free(tooltip);
  }
  if (GTK_IS_ENTRY(field) && !has_name(field)) {
    // The entry of a combo box stands where the combo box does.
    GtkWidget* at = field;
    if (GtkWidget* combo = gtk_widget_get_parent(field); combo && GTK_IS_COMBO_BOX(combo))
      at = combo;
    GtkWidget* parent = gtk_widget_get_parent(at);
    GtkWidget* label = !parent               ? nullptr
                       : GTK_IS_GRID(parent) ? grid_label(parent, at)
                       : GTK_IS_BOX(parent)  ? box_label(parent, at)
                                             : nullptr;
    if (char* words = label ? words_of(label) : nullptr) {
      atk_object_set_name(gtk_widget_get_accessible(field), words);
      g_free(words);
    }
  }
  if (GTK_IS_CONTAINER(field)) gtk_container_forall(GTK_CONTAINER(field), name_field, nullptr);
}

void hide_tabs(GtkWidget* notebook, gpointer) {
  gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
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
  mend_toolkit();
  if (root) visit(root, nullptr);
}

void accessible_name_fields(GtkWidget* root) {
  mend_toolkit();
  if (root) name_field(root, nullptr);
}

void accessible_notebook_guard(GtkWidget* notebook) {
  // "destroy" handlers run before the notebook's own, which removes the pages.
  g_signal_connect(notebook, "destroy", G_CALLBACK(hide_tabs), nullptr);
}

void accessible_set(GtkWidget* widget, const char* name, const char* description) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (name) atk_object_set_name(accessible, name);
  if (description) atk_object_set_description(accessible, description);
}

void accessible_keep_described(GtkWidget* widget, const char* name,
                               accessible_describe_fn describe_fn, gpointer data) {
  accessible_set(widget, name, nullptr);
  auto* d = g_new0(describer, 1);
  d->widget = widget;
  d->describe = describe_fn;
  d->data = data;
  describers = g_list_prepend(describers, d);
  if (!describe_timer) describe_timer = g_timeout_add_seconds(1, describe_all, nullptr);
  describe(d);
  // The description goes with the widget.
  g_object_set_data_full(G_OBJECT(widget), "accessible-describer", d, describer_free);
}
