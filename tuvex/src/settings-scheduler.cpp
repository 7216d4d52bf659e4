/*
 * Edits the scheduler's list of frequencies and dwell times in a two-column list store, filled
 * from conf.scheduler when the page is built and copied back when the settings are saved. Rows
 * arrive through the Add button or Return in a spin, change by in-place editing or dragging, and
 * leave through Remove, Delete or Clear; none of that touches conf. The widget pointers are shared
 * at file scope: build the page first, save while its widgets exist, and call
 * settings_scheduler_destroyed once they are gone, which also drops a pending add.
 */
#include "settings-scheduler.h"

#include <initializer_list>

#include "conf.h"
#include "scheduler.h"
#include "tuner-number.h"

namespace {

constexpr guint KEY_DELETE = 65535;
constexpr guint KEY_RETURN = 65293;
constexpr guint KEY_KP_ENTER = 65421;

GtkWidget* named(GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  return widget;
}
// #var turns the variable's own name into the widget name, so the two cannot drift apart.
#define NAMED(var, widget) (var = named(widget, #var))

GtkWidget* spin_new(double value, double lower, double upper, double step, double page) {
  // The page size of 0 matters: GTK limits an adjustment to upper minus page size, so a larger one
  // would put the top of the range out of reach.
  GtkAdjustment* adjustment = gtk_adjustment_new(value, lower, upper, step, page, 0);
  GtkWidget* spin = gtk_spin_button_new(adjustment, 0, 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  return spin;
}

// The value a spin shows, taking its typed text first.
int spin_int(GtkWidget* spin) {
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

GtkWidget* page_scheduler;
// Reset to null by settings_scheduler_destroyed; settings_scheduler_add and
// settings_scheduler_edit test it before they go on, since the spin pointers keep their old values
// after the page is gone.
GtkListStore* scheduler_liststore;
GtkWidget* scheduler_treeview;
GtkCellRenderer* scheduler_renderer_freq;
GtkCellRenderer* scheduler_renderer_timeout;
GtkWidget* scheduler_scroll;
GtkWidget* scheduler_add_box;
GtkWidget* s_scheduler_freq;
GtkWidget* s_scheduler_timeout;
GtkWidget* b_scheduler_add;
GtkWidget* b_scheduler_remove;
GtkWidget* b_scheduler_clear;
guint scheduler_add_idle;  // a pending Add after Return in a spin

GtkTreeViewColumn* scheduler_column(const char* title, GtkCellRenderer** renderer, int column) {
  *renderer = gtk_cell_renderer_text_new();
  g_object_set(*renderer, "editable", TRUE, nullptr);
  // The column number travels as the handler's data, which lets one handler serve both columns.
  g_signal_connect(*renderer, "edited", G_CALLBACK(settings_scheduler_edit),
                   GINT_TO_POINTER(column));
  GtkTreeViewColumn* result =
      gtk_tree_view_column_new_with_attributes(title, *renderer, "text", column, nullptr);
  gtk_tree_view_column_set_expand(result, TRUE);
  return result;
}

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  return button;
}

}  // namespace

GtkWidget* settings_scheduler_page() {
  NAMED(page_scheduler, gtk_box_new(GTK_ORIENTATION_VERTICAL, 2));
  gtk_container_set_border_width(GTK_CONTAINER(page_scheduler), 4);

  scheduler_liststore = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_INT);
  for (gsize i = 0; i < conf.scheduler.count; i++)
    gtk_list_store_insert_with_values(scheduler_liststore, nullptr, -1, 0, conf.scheduler.freqs[i],
                                      1, conf.scheduler.timeouts[i], -1);
  NAMED(scheduler_treeview, gtk_tree_view_new_with_model(GTK_TREE_MODEL(scheduler_liststore)));
  g_object_unref(scheduler_liststore);  // the view holds it
  // Dragging changes the row order in the store, and saving follows that order, so it is also the
  // order of tuning.
  gtk_tree_view_set_reorderable(GTK_TREE_VIEW(scheduler_treeview), TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(scheduler_treeview),
                              scheduler_column("Freq [kHz]", &scheduler_renderer_freq, 0));
  gtk_tree_view_append_column(GTK_TREE_VIEW(scheduler_treeview),
                              scheduler_column("Time [s]", &scheduler_renderer_timeout, 1));
  g_signal_connect(scheduler_treeview, "key-press-event", G_CALLBACK(settings_scheduler_key),
                   nullptr);

  NAMED(scheduler_scroll, gtk_scrolled_window_new(nullptr, nullptr));
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scheduler_scroll), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scheduler_scroll), scheduler_treeview);
  gtk_box_pack_start(GTK_BOX(page_scheduler), scheduler_scroll, TRUE, TRUE, 0);

  NAMED(scheduler_add_box, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2));
  gtk_box_pack_start(GTK_BOX(page_scheduler), scheduler_add_box, FALSE, FALSE, 0);
  NAMED(s_scheduler_freq, spin_new(87500, 100, 200000, 100, 200));
  gtk_widget_set_tooltip_text(s_scheduler_freq, "Frequency [kHz]");
  NAMED(s_scheduler_timeout, spin_new(conf.scheduler.default_timeout, 1, 99999, 1, 2));
  gtk_widget_set_tooltip_text(s_scheduler_timeout, "Time [s]");
  for (GtkWidget* spin : {s_scheduler_freq, s_scheduler_timeout}) {
    g_signal_connect(spin, "key-press-event", G_CALLBACK(settings_scheduler_add_key), nullptr);
    gtk_box_pack_start(GTK_BOX(scheduler_add_box), spin, FALSE, FALSE, 0);
  }

  NAMED(b_scheduler_add, gtk_button_new_with_label("Add"));
  gtk_button_set_image(GTK_BUTTON(b_scheduler_add),
                       gtk_image_new_from_icon_name("list-add", GTK_ICON_SIZE_BUTTON));
  gtk_button_set_always_show_image(GTK_BUTTON(b_scheduler_add), TRUE);
  g_signal_connect(b_scheduler_add, "clicked", G_CALLBACK(settings_scheduler_add), nullptr);
  gtk_box_pack_start(GTK_BOX(scheduler_add_box), b_scheduler_add, TRUE, TRUE, 0);

  NAMED(b_scheduler_remove, icon_button("list-remove", "Remove"));
  g_signal_connect(b_scheduler_remove, "clicked", G_CALLBACK(settings_scheduler_remove),
                   scheduler_treeview);
  gtk_box_pack_start(GTK_BOX(scheduler_add_box), b_scheduler_remove, FALSE, FALSE, 0);

  NAMED(b_scheduler_clear, icon_button("edit-clear", "Clear"));
  // Swapped, so that the store arrives as the first argument, where gtk_list_store_clear expects
  // it, instead of the button.
  g_signal_connect_swapped(b_scheduler_clear, "clicked", G_CALLBACK(gtk_list_store_clear),
                           scheduler_liststore);
  gtk_box_pack_start(GTK_BOX(scheduler_add_box), b_scheduler_clear, FALSE, FALSE, 0);
  return page_scheduler;
}

void settings_scheduler_save() {
  // The running scheduler walks the old list: it stops before the list changes.
  scheduler_stop();
  g_free(conf.scheduler.freqs);
  g_free(conf.scheduler.timeouts);
  GtkTreeModel* model = GTK_TREE_MODEL(scheduler_liststore);
  // A null parent counts the top-level rows. The count is set before the walk because the row
  // callback uses it as the bound of the new arrays.
  conf.scheduler.count = gtk_tree_model_iter_n_children(model, nullptr);
  if (conf.scheduler.count) {
    conf.scheduler.freqs = g_new(gint, conf.scheduler.count);
    conf.scheduler.timeouts = g_new(gint, conf.scheduler.count);
    gsize index = 0;
    gtk_tree_model_foreach(model, settings_scheduler_store_foreach, &index);
  } else {
    // The old arrays are freed by now, so the pointers must not keep their addresses;
    // scheduler_switch reads null as nothing to do.
    conf.scheduler.freqs = nullptr;
    conf.scheduler.timeouts = nullptr;
  }
  conf.scheduler.default_timeout = spin_int(s_scheduler_timeout);
}

void settings_scheduler_destroyed() {
  // An add queued by Return could still be waiting when the dialog closes; it would then fire
  // without a page.
  if (scheduler_add_idle) g_source_remove(scheduler_add_idle);
  scheduler_add_idle = 0;
  scheduler_liststore = nullptr;
  b_scheduler_add = nullptr;
  b_scheduler_remove = nullptr;
}

// ---- Scheduler editor ----

void settings_scheduler_add(GtkWidget*, gpointer) {
  if (!scheduler_liststore) return;
  gtk_list_store_insert_with_values(scheduler_liststore, nullptr, -1, 0, spin_int(s_scheduler_freq),
                                    1, spin_int(s_scheduler_timeout), -1);
}

void settings_scheduler_remove(GtkWidget*, gpointer treeview) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(treeview));
  GtkTreeModel* model;
  GtkTreeIter iter;
  // False when no row is selected, and then model and iter are not used.
  if (gtk_tree_selection_get_selected(selection, &model, &iter))
    gtk_list_store_remove(GTK_LIST_STORE(model), &iter);
}

void settings_scheduler_edit(GtkCellRendererText*, gchar* path, gchar* text, gpointer column) {
  if (!scheduler_liststore || !path || !text) return;
  const int index = GPOINTER_TO_INT(column);
  const int value = tuner_parse_decimal(text, nullptr);
  // A refused value leaves the cell as it was. The limits match the frequency spin: 99 is refused
  // here, yet would pass as a time in column 1.
  if (index == 0 && (value < 100 || value > 200000)) return;
  if (index == 1 && value <= 0) return;
  GtkTreeIter iter;
  if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(scheduler_liststore), &iter, path))
    gtk_list_store_set(scheduler_liststore, &iter, index, value, -1);
}

gboolean settings_scheduler_key(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval != KEY_DELETE) return FALSE;
  // Goes through the button so that the handler receives the tree view bound to its click.
  if (b_scheduler_remove) gtk_button_clicked(GTK_BUTTON(b_scheduler_remove));
  return TRUE;
}

gboolean settings_scheduler_add_key(GtkWidget*, GdkEventKey* event, gpointer) {
  // The spin takes its typed text only after this handler: the row is added later.
  if ((event->keyval == KEY_RETURN || event->keyval == KEY_KP_ENTER) && !scheduler_add_idle)
    scheduler_add_idle = g_idle_add(settings_scheduler_add_key_idle, nullptr);
  // The key must go on to the spin, whose own handling takes the typed text. Until the queued add
  // has run, further Returns queue nothing, so they cannot double the row.
  return FALSE;
}

gboolean settings_scheduler_add_key_idle(gpointer) {
  // Cleared before anything else: returning G_SOURCE_REMOVE ends this source, and a stale id would
  // make settings_scheduler_destroyed remove a source that no longer exists, and would block later
  // Returns.
  scheduler_add_idle = 0;
  if (b_scheduler_add) gtk_button_clicked(GTK_BUTTON(b_scheduler_add));
  return G_SOURCE_REMOVE;
}

gboolean settings_scheduler_store_foreach(GtkTreeModel* model, GtkTreePath*, GtkTreeIter* iter,
                                          gpointer data) {
  gsize* index = static_cast<gsize*>(data);
  // Returning TRUE ends the walk, so a row beyond the counted ones is not written past the arrays.
  if (*index >= conf.scheduler.count) return TRUE;
  gint freq = 0, timeout = 0;
  gtk_tree_model_get(model, iter, 0, &freq, 1, &timeout, -1);
  conf.scheduler.freqs[*index] = freq;
  conf.scheduler.timeouts[*index] = timeout;
  (*index)++;
  return FALSE;
}
