/*
 * Shows the log in a GTK tree view and carries edits back to it. load reads the file into a fresh
 * data_t, refresh filters and sorts it through dxlog_view, and a new DxlogModel holding that
 * result replaces the one in the tree view. Row numbers passed between the functions are positions
 * in the shown list; st->view turns them into indices into data->rows. st lives from
 * dxlog_window_open until the destroy handler, so the entry points that can be called with the
 * window closed test it first. Change notices from the log only start a timer, which later runs
 * load.
 */
#include "dxlog-window.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "accessible.h"
#include "conf.h"
#include "dxlog-view.h"
#include "dxlog.h"
#include "rds-utils.h"
#include "ui-signal.h"
#include "ui-tuner-set.h"
#include "ui.h"
#include "win32.h"

dxlog_window_t dxlog_window;

namespace {

constexpr const char* TITLE = "DX log";
// Rows changed by the writer are read again after this long at most.
constexpr guint RELOAD_MS = 1000;

// The rows read from the file, with their search keys; shared with the
// list model that shows them, which may outlive a reload.
struct data_t {
  std::vector<dxlog_row_t> rows;
  std::vector<std::string> keys;
};

// Exists only while the window does. view holds indices into data->rows, so it must be recomputed
// whenever data is replaced; load and the removal code both do so by calling refresh straight
// after the swap.
struct state_t {
  std::shared_ptr<data_t> data = std::make_shared<data_t>();
  std::vector<int> view;
  dxlog_query_t query;
  guint reload_timer = 0;
  // True while a note cell is open for typing. It holds back timed reloads and leaves the keys to
  // the cell's entry.
  bool editing = false;
  GtkTreeViewColumn* columns[DXLOG_COLUMNS] = {};
};
state_t* st;

// Formats one cell as text, for both the model and dxlog_window_cell. Unknown values (negative PTY
// or ECC, NaN level) and unknown columns give an empty string.
std::string cell(const dxlog_row_t& r, int column) {
  char buf[64];
  switch (column) {
    case DXLOG_COL_FREQ:
      // freq is in kHz: 98500 becomes "98.500".
      snprintf(buf, sizeof(buf), "%.3f", r.freq / 1000.0);
      return buf;
    case DXLOG_COL_PI:
      snprintf(buf, sizeof(buf), "%04X", (unsigned)r.pi);
      return buf;
    case DXLOG_COL_PS:
      return r.ps;
    case DXLOG_COL_PTY:
      return r.pty >= 0 ? rds_utils_pty_to_string(conf.rds.pty_set, r.pty) : "";
    case DXLOG_COL_COUNTRY:
      return r.country;
    case DXLOG_COL_ECC:
      if (r.ecc < 0) return "";
      snprintf(buf, sizeof(buf), "%02X", (unsigned)r.ecc);
      return buf;
    case DXLOG_COL_FIRST:
      return r.first_heard;
    case DXLOG_COL_LAST:
      return r.last_heard;
    case DXLOG_COL_LEVEL:
      if (std::isnan(r.best_level)) return "";
      // FM levels in the unit the main window shows; AM as reported.
      if (r.freq >= 30000)
        snprintf(buf, sizeof(buf), "%.1f %s", signal_level((float)r.best_level), signal_unit());
      else
        snprintf(buf, sizeof(buf), "%.1f", r.best_level);
      return buf;
    case DXLOG_COL_VISITS:
      return std::to_string(r.visits);
    case DXLOG_COL_NOTE:
      return r.note;
    default:
      return "";
  }
}

// ---- A list model over the shown rows: nothing is copied into it, so
// 100 000 rows cost an index vector, and cells are formatted when drawn. ----

struct model_data_t {
  // Holding a share of the data keeps the rows alive for as long as this model is in use, even
  // after st->data points to a newer read.
  std::shared_ptr<data_t> data;
  std::vector<int> view;
};

// GObject allocates the instance as raw zeroed memory and runs no C++ constructors, so the members
// that need them sit behind a pointer, created in dxlog_model_init and deleted in
// dxlog_model_finalize. The GObject must stay the first member for the casts to work.
struct DxlogModel {
  GObject parent;
  model_data_t* d;
};
struct DxlogModelClass {
  GObjectClass parent_class;
};

// Declared ahead because the type macro below refers to it, while its body needs the model
// functions that come later.
void dxlog_model_iface_init(GtkTreeModelIface* iface);
G_DEFINE_TYPE_WITH_CODE(DxlogModel, dxlog_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, dxlog_model_iface_init))

constexpr gint STAMP = 0x44584C47;

model_data_t* model_of(GtkTreeModel* m) { return reinterpret_cast<DxlogModel*>(m)->d; }
int n_rows(GtkTreeModel* m) { return (int)model_of(m)->view.size(); }

// The one place where iters are made. The index is a position in the shown list and is kept in the
// iter itself, so iters need no allocation or cleanup. Outside 0 to n_rows - 1 the stamp is
// cleared and false is returned, which is how stepping past either end and an empty list are
// reported.
bool set_iter(GtkTreeModel* m, GtkTreeIter* iter, int index) {
  if (index < 0 || index >= n_rows(m)) {
    iter->stamp = 0;
    return false;
  }
  iter->stamp = STAMP;
  iter->user_data = GINT_TO_POINTER(index);
  return true;
}

int index_of(GtkTreeIter* iter) { return GPOINTER_TO_INT(iter->user_data); }

GtkTreeModelFlags model_flags(GtkTreeModel*) {
  // Iters can persist because a model's view is filled in before the tree view gets it and is not
  // changed afterwards. The model emits no row signals; a different list means a new model.
  return GtkTreeModelFlags(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}
gint model_n_columns(GtkTreeModel*) { return DXLOG_COLUMNS; }
GType model_column_type(GtkTreeModel*, gint) { return G_TYPE_STRING; }
gboolean model_get_iter(GtkTreeModel* m, GtkTreeIter* iter, GtkTreePath* path) {
  // In a flat list a valid path has exactly one index.
  if (gtk_tree_path_get_depth(path) != 1) return FALSE;
  return set_iter(m, iter, gtk_tree_path_get_indices(path)[0]);
}
GtkTreePath* model_get_path(GtkTreeModel*, GtkTreeIter* iter) {
  return gtk_tree_path_new_from_indices(index_of(iter), -1);
}
void model_get_value(GtkTreeModel* m, GtkTreeIter* iter, gint column, GValue* value) {
  // The value is initialised before the range check, since the caller expects a string value to
  // unset even when the row does not exist.
  g_value_init(value, G_TYPE_STRING);
  model_data_t* d = model_of(m);
  const int i = index_of(iter);
  if (i < 0 || i >= (int)d->view.size()) return;
  // Two steps lead to the row: with view {4, 0, 7}, position 2 shows rows[7]. g_value_set_string
  // copies the text, so the temporary string may go.
  g_value_set_string(value, cell(d->data->rows[d->view[i]], column).c_str());
}
gboolean model_iter_next(GtkTreeModel* m, GtkTreeIter* iter) {
  return set_iter(m, iter, index_of(iter) + 1);
}
gboolean model_iter_previous(GtkTreeModel* m, GtkTreeIter* iter) {
  return set_iter(m, iter, index_of(iter) - 1);
}
gboolean model_iter_children(GtkTreeModel* m, GtkTreeIter* iter, GtkTreeIter* parent) {
  // A null parent means the top level, whose children are the rows; a row itself has none.
  return parent ? FALSE : set_iter(m, iter, 0);
}
gboolean model_iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }
// A null iter asks for the number of top-level rows.
gint model_iter_n_children(GtkTreeModel* m, GtkTreeIter* iter) { return iter ? 0 : n_rows(m); }
gboolean model_iter_nth_child(GtkTreeModel* m, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
  return parent ? FALSE : set_iter(m, iter, n);
}
gboolean model_iter_parent(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) {
  iter->stamp = 0;
  return FALSE;
}

void dxlog_model_iface_init(GtkTreeModelIface* iface) {
  iface->get_flags = model_flags;
  iface->get_n_columns = model_n_columns;
  iface->get_column_type = model_column_type;
  iface->get_iter = model_get_iter;
  iface->get_path = model_get_path;
  iface->get_value = model_get_value;
  iface->iter_next = model_iter_next;
  iface->iter_previous = model_iter_previous;
  iface->iter_children = model_iter_children;
  iface->iter_has_child = model_iter_has_child;
  iface->iter_n_children = model_iter_n_children;
  iface->iter_nth_child = model_iter_nth_child;
  iface->iter_parent = model_iter_parent;
}

void dxlog_model_init(DxlogModel* m) { m->d = new model_data_t; }
void dxlog_model_finalize(GObject* object) {
  // Drops this model's share of the data; the rows are freed here if no newer state or model still
  // holds them.
  delete reinterpret_cast<DxlogModel*>(object)->d;
  G_OBJECT_CLASS(dxlog_model_parent_class)->finalize(object);
}
void dxlog_model_class_init(DxlogModelClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = dxlog_model_finalize;
}

// ---- The window ----

void update_count() {
  char* text = g_strdup_printf("%zu of %zu stations", st->view.size(), st->data->rows.size());
  gtk_label_set_text(GTK_LABEL(dxlog_window.l_count), text);
  g_free(text);
}

// Lists the rows that match, keeping the scroll position.
void refresh() {
  const dxlog_period period =
      (dxlog_period)gtk_combo_box_get_active(GTK_COMBO_BOX(dxlog_window.c_period));
  st->query.text = gtk_entry_get_text(GTK_ENTRY(dxlog_window.e_search));
  // Worked out anew each time, so "Today" moves on past midnight at the next refresh.
  st->query.since = dxlog_view_since(period, dxlog_session_start(), g_get_real_time());
  st->view = dxlog_view(st->data->rows, st->data->keys, st->query);

  GtkTreeView* tv = GTK_TREE_VIEW(dxlog_window.view);
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tv));
  // Read before the model is swapped and written back after it, so that a reload does not throw
  // the user back to the top.
  const double scrolled = gtk_adjustment_get_value(adj);
  auto* model = static_cast<DxlogModel*>(g_object_new(dxlog_model_get_type(), nullptr));
  // The model must be complete before the tree view sees it, as it has no signals to announce
  // later changes. The view is copied, so st->view can change without disturbing what is on
  // screen.
  model->d->data = st->data;
  model->d->view = st->view;
  gtk_tree_view_set_model(tv, GTK_TREE_MODEL(model));
  // The tree view holds its own reference, which makes it the sole owner; the model goes when the
  // next one replaces it.
  g_object_unref(model);
  gtk_adjustment_set_value(adj, scrolled);
  for (int c = 0; c < DXLOG_COLUMNS; c++) {
    // The arrow is set by hand because sorting happens in dxlog_view and not through GTK's
    // sortable model interface.
    gtk_tree_view_column_set_sort_indicator(st->columns[c], c == st->query.column);
    gtk_tree_view_column_set_sort_order(st->columns[c], st->query.descending ? GTK_SORT_DESCENDING
                                                                             : GTK_SORT_ASCENDING);
  }
  update_count();
}

void load() {
  // Built aside and swapped in at the end, so the model on screen keeps its old rows until refresh
  // replaces it.
  auto data = std::make_shared<data_t>();
  std::string error;
  const char* path = dxlog_path();
  // Only the default path is owned here and freed below; the one from dxlog_path is not.
  char* fallback = path ? nullptr : dxlog_default_path();
  if (!path) path = fallback;
  // A file that does not exist yet is no error: the list is simply empty.
  if (g_file_test(path, G_FILE_TEST_EXISTS) && !dxlog_read_all(path, &data->rows, &error))
    ui_status(8000, "The DX log cannot be read: %s", error.c_str());
  g_free(fallback);
  data->keys.reserve(data->rows.size());
  for (const dxlog_row_t& r : data->rows) data->keys.push_back(dxlog_view_key(r));
  st->data = data;
  refresh();
}

gboolean reload_timeout(gpointer) {
  // The source ends with this call, so its id is forgotten first; otherwise on_destroy would try
  // to remove a source that is gone, and on_changed would never start another.
  st->reload_timer = 0;
  // A reload swaps the model and would take the open note cell away from the user, so it is put
  // off by another RELOAD_MS until the edit ends.
  if (st->editing) {
    st->reload_timer = g_timeout_add(RELOAD_MS, reload_timeout, nullptr);
    return G_SOURCE_REMOVE;
  }
  load();
  return G_SOURCE_REMOVE;
}

void on_changed() {
  // A pending timer absorbs further changes: notices at 0, 300 and 900 ms lead to one read at 1000
  // ms.
  if (st && !st->reload_timer) st->reload_timer = g_timeout_add(RELOAD_MS, reload_timeout, nullptr);
}

// Maps a shown position to its row, or null when the window is closed or the position is out of
// range. The pointer is good only until st->data is replaced.
const dxlog_row_t* shown(int row) {
  if (!st || row < 0 || row >= (int)st->view.size()) return nullptr;
  return &st->data->rows[st->view[row]];
}

void on_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
  if (const dxlog_row_t* r = shown(gtk_tree_path_get_indices(path)[0]))
    tuner_set_frequency(r->freq);
}

void on_header(GtkTreeViewColumn*, gpointer column) { dxlog_window_sort(GPOINTER_TO_INT(column)); }

void on_note_edited(GtkCellRendererText*, gchar* path, gchar* text, gpointer) {
  // Cleared first, because GTK sends either "edited" or "editing-canceled" for an edit, not both.
  st->editing = false;
  dxlog_window_set_note(atoi(path), text);
}
void on_editing_started(GtkCellRenderer*, GtkCellEditable*, gchar*, gpointer) {
  st->editing = true;
}
void on_editing_canceled(GtkCellRenderer*, gpointer) { st->editing = false; }

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  // During an edit Escape is left to the cell, where it cancels the note and not the window.
  if (event->keyval == GDK_KEY_Escape && !st->editing) {
    dxlog_window_close();
    return TRUE;
  }
  // Keys typed into the search field or a note are text.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dxlog_window.window));
  // Returning FALSE passes the key on to the focused widget; without this, Delete in the search
  // field would ask to remove stations.
  if (st->editing || (focus && GTK_IS_ENTRY(focus))) return FALSE;
  if (event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete) {
    dxlog_window_delete_selected();
    return TRUE;
  }
  // With Ctrl held the window's own key is ignored, which leaves such combinations free.
  if (!(event->state & GDK_CONTROL_MASK) && dxlog_window_key(event->keyval)) return TRUE;
  return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  // Stored in conf so that the next dxlog_window_open starts with the size the user left.
  gtk_window_get_size(GTK_WINDOW(widget), &conf.dxlog.width, &conf.dxlog.height);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer) {
  // A timer left running would call reload_timeout with st already null.
  if (st->reload_timer) g_source_remove(st->reload_timer);
  delete st;
  st = nullptr;
  dxlog_hooks.changed = nullptr;
  // Clearing the widget pointers is what makes dxlog_window_is_open false and lets the window be
  // opened again.
  dxlog_window = dxlog_window_t{};
}

void on_export_clicked() {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Export the DX log", GTK_WINDOW(dxlog_window.window), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Export", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "dxlog.csv");
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "CSV files");
  gtk_file_filter_add_pattern(filter, "*.csv");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  if (win32_dialog_workaround(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    std::string error;
    // Without a filename neither branch runs, and g_free accepts the null.
    if (path && !dxlog_window_export(path, &error)) {
      ui_dialog(dxlog_window.window, GTK_MESSAGE_ERROR, TITLE, "%s", error.c_str());
    } else if (path) {
      // The path is in the file system's encoding; the label needs UTF-8, which the display name
      // provides.
      char* name = g_filename_display_basename(path);
      char* text = g_strdup_printf("%zu stations written to %s", st->view.size(), name);
      // The message stands in for the count until the next refresh writes it again.
      gtk_label_set_text(GTK_LABEL(dxlog_window.l_count), text);
      g_free(text);
      g_free(name);
    }
    g_free(path);
  }
  gtk_widget_destroy(chooser);
}

// The column number serves as the DXLOG_COL value, the model column behind "text" and the header's
// callback data, so columns must be appended in enum order.
GtkTreeViewColumn* add_column(GtkTreeView* tv, int column, const char* title, int width,
                              bool mono) {
  GtkCellRenderer* r = gtk_cell_renderer_text_new();
  if (mono) g_object_set(r, "family", "DejaVu Sans Mono", nullptr);
  if (column == DXLOG_COL_FREQ || column == DXLOG_COL_LEVEL || column == DXLOG_COL_VISITS)
    g_object_set(r, "xalign", 1.0, nullptr);
  if (column == DXLOG_COL_NOTE) {
    g_object_set(r, "editable", TRUE, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    g_signal_connect(r, "edited", G_CALLBACK(on_note_edited), nullptr);
    g_signal_connect(r, "editing-started", G_CALLBACK(on_editing_started), nullptr);
    g_signal_connect(r, "editing-canceled", G_CALLBACK(on_editing_canceled), nullptr);
  }
  GtkTreeViewColumn* c =
      gtk_tree_view_column_new_with_attributes(title, r, "text", column, nullptr);
  // Fixed sizes let the view skip measuring every row.
  gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(c, width);
  gtk_tree_view_column_set_resizable(c, TRUE);
  gtk_tree_view_column_set_clickable(c, TRUE);
  g_signal_connect(c, "clicked", G_CALLBACK(on_header), GINT_TO_POINTER(column));
  gtk_tree_view_append_column(tv, c);
  return c;
}

}  // namespace

bool dxlog_window_is_open() { return dxlog_window.window != nullptr; }

void dxlog_window_open() {
  // Only one window exists at a time; a second call brings it to the front.
  if (dxlog_window.window) {
    gtk_window_present(GTK_WINDOW(dxlog_window.window));
    return;
  }
  // Needed before the widgets, since add_column's results and the callbacks go into it.
  st = new state_t;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dxlog_window.window = window;
  gtk_window_set_title(GTK_WINDOW(window), TITLE);
  gtk_window_set_icon_name(GTK_WINDOW(window), "tuvex-dxlog");
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  if (ui.window) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(ui.window));
  gtk_window_set_default_size(GTK_WINDOW(window), conf.dxlog.width, conf.dxlog.height);
  g_signal_connect(window, "realize", G_CALLBACK(win32_realize), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 4);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  dxlog_window.e_search = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(dxlog_window.e_search), "Frequency, PI or PS");
  gtk_widget_set_tooltip_text(dxlog_window.e_search, "Search frequency, PI or PS");
  gtk_box_pack_start(GTK_BOX(bar), dxlog_window.e_search, TRUE, TRUE, 0);
  g_signal_connect_swapped(dxlog_window.e_search, "search-changed", G_CALLBACK(refresh), nullptr);
  dxlog_window.c_period = gtk_combo_box_text_new();
  // The order must match dxlog_period, because refresh casts the active index straight to it: 0 is
  // session, 1 today, 2 all.
  for (const char* p : {"This session", "Today", "All"})
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(dxlog_window.c_period), p);
  // Selected before "changed" is connected, so that refresh does not run while the tree view and
  // label are still missing.
  gtk_combo_box_set_active(GTK_COMBO_BOX(dxlog_window.c_period), (int)dxlog_period::all);
  gtk_widget_set_tooltip_text(dxlog_window.c_period, "Stations heard in this period");
  gtk_box_pack_start(GTK_BOX(bar), dxlog_window.c_period, FALSE, FALSE, 0);
  g_signal_connect_swapped(dxlog_window.c_period, "changed", G_CALLBACK(refresh), nullptr);
  dxlog_window.b_delete = gtk_button_new_with_label("Remove");
  gtk_widget_set_tooltip_text(dxlog_window.b_delete, "Remove the selected stations (Delete)");
  gtk_box_pack_start(GTK_BOX(bar), dxlog_window.b_delete, FALSE, FALSE, 0);
  g_signal_connect_swapped(dxlog_window.b_delete, "clicked",
                           G_CALLBACK(dxlog_window_delete_selected), nullptr);
  dxlog_window.b_export = gtk_button_new_with_label("Export…");
  gtk_widget_set_tooltip_text(dxlog_window.b_export, "Write the listed stations as CSV");
  gtk_box_pack_start(GTK_BOX(bar), dxlog_window.b_export, FALSE, FALSE, 0);
  g_signal_connect_swapped(dxlog_window.b_export, "clicked", G_CALLBACK(on_export_clicked),
                           nullptr);

  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
  dxlog_window.view = gtk_tree_view_new();
  GtkTreeView* tv = GTK_TREE_VIEW(dxlog_window.view);
  // This mode demands columns of fixed sizing, which add_column sets before it appends them.
  gtk_tree_view_set_fixed_height_mode(tv, TRUE);
  // GTK's built-in search would otherwise catch letters typed in the list.
  gtk_tree_view_set_enable_search(tv, FALSE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(tv), GTK_SELECTION_MULTIPLE);
  const struct {
    const char* title;
    int width;
    bool mono;
  } columns[DXLOG_COLUMNS] = {
      {"MHz", 70, false},          {"PI", 50, true},           {"PS", 90, true},
      {"PTY", 110, false},         {"Country", 75, false},     {"ECC", 45, true},
      {"First heard", 155, false}, {"Last heard", 155, false}, {"Best level", 90, false},
      {"Visits", 50, false},       {"Note", 200, false}};
  for (int c = 0; c < DXLOG_COLUMNS; c++)
    st->columns[c] = add_column(tv, c, columns[c].title, columns[c].width, columns[c].mono);
  gtk_container_add(GTK_CONTAINER(scroll), dxlog_window.view);
  g_signal_connect(tv, "row-activated", G_CALLBACK(on_activated), nullptr);

  dxlog_window.l_count = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(dxlog_window.l_count), 0);
  gtk_box_pack_start(GTK_BOX(box), dxlog_window.l_count, FALSE, FALSE, 0);

  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  // Only one hook can be set; on_destroy takes it back.
  dxlog_hooks.changed = on_changed;

  accessible_set(dxlog_window.e_search, "Search", "Frequency, PI or PS");
  accessible_set(dxlog_window.c_period, "Period", "Stations heard in this period");
  accessible_set(dxlog_window.view, "Stations heard", nullptr);

  // Comes last of the setup, because it ends in refresh, which uses the finished widgets.
  load();
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(dxlog_window.view);
}

void dxlog_window_close() {
  // The rest of the cleanup happens in on_destroy, which also runs when the user closes the
  // window.
  if (dxlog_window.window) gtk_widget_destroy(dxlog_window.window);
}

bool dxlog_window_key(guint keyval) {
  // Zero or less means no key is set. The pressed key is raised to upper case, so conf must hold
  // the upper-case value: with 'L' stored, both l and L match.
  if (conf.dxlog.key <= 0 || gdk_keyval_to_upper(keyval) != (guint)conf.dxlog.key) return false;
  if (dxlog_window.window)
    dxlog_window_close();
  else
    dxlog_window_open();
  return true;
}

int dxlog_window_rows() { return st ? (int)st->view.size() : 0; }

std::string dxlog_window_cell(int row, int column) {
  const dxlog_row_t* r = shown(row);
  return r ? cell(*r, column) : "";
}

void dxlog_window_reload() {
  if (st) load();
}

void dxlog_window_sort(int column) {
  if (!st || column < 0 || column >= DXLOG_COLUMNS) return;
  // The list starts ascending by frequency, so a first click on MHz turns it descending, while a
  // first click on another column sorts that one ascending.
  if (st->query.column == column)
    st->query.descending = !st->query.descending;
  else
    st->query.column = column, st->query.descending = false;
  refresh();
}

// Changes the row in place, which the model on screen shares, and passes the note on to the log.
// Redrawing is then enough; the row keeps its position, even when sorted by note, until the next
// refresh.
void dxlog_window_set_note(int row, const char* note) {
  if (!shown(row)) return;
  dxlog_row_t& r = st->data->rows[st->view[row]];
  // An edit that ends with the same text writes nothing.
  if (r.note == note) return;
  r.note = note;
  dxlog_set_note(r.freq, r.pi, note);
  gtk_widget_queue_draw(dxlog_window.view);
}

bool dxlog_window_delete_selected() {
  if (!st) return false;
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(dxlog_window.view));
  GList* paths = gtk_tree_selection_get_selected_rows(sel, nullptr);
  std::vector<int> rows;
  for (GList* l = paths; l; l = l->next)
    rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0]);
  g_list_free_full(paths, (GDestroyNotify)gtk_tree_path_free);
  if (rows.empty()) return false;

  char* question = rows.size() == 1
                       ? g_strdup_printf("Remove %s MHz (%s) from the DX log?",
                                         dxlog_window_cell(rows[0], DXLOG_COL_FREQ).c_str(),
                                         dxlog_window_cell(rows[0], DXLOG_COL_PI).c_str())
                       : g_strdup_printf("Remove %zu stations from the DX log?", rows.size());
  bool yes;
  // When the hook is set it answers in place of the dialog.
  if (ui_question_hook) {
    yes = ui_question_hook(question);
  } else {
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(dxlog_window.window), GTK_DIALOG_MODAL,
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question);
    gtk_window_set_title(GTK_WINDOW(dialog), TITLE);
    yes = win32_dialog_workaround(GTK_DIALOG(dialog)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(dialog);
  }
  g_free(question);
  // The dialog runs its own main loop, in which the window can be destroyed and st with it.
  if (!yes || !st) return false;

  // The data may be shared with a model still on screen: copy, then drop.
  auto data = std::make_shared<data_t>();
  // Marked by index into data->rows, not by shown position, so the copy below can go through all
  // rows, including those the filter hides.
  std::vector<bool> gone(st->data->rows.size());
  for (int row : rows) {
    const dxlog_row_t& r = st->data->rows[st->view[row]];
    dxlog_delete(r.freq, r.pi);
    gone[st->view[row]] = true;
  }
  for (size_t i = 0; i < st->data->rows.size(); i++)
    if (!gone[i]) {
      data->rows.push_back(st->data->rows[i]);
      // The key moves along with its row, which keeps the vectors parallel without building keys
      // again.
      data->keys.push_back(st->data->keys[i]);
    }
  st->data = data;
  refresh();
  return true;
}

// Writes the shown rows only, in their shown order, so search, period and sorting all shape the
// file. With the window closed the row list is empty. On failure the reason goes to error, which
// may be null.
bool dxlog_window_export(const char* path, std::string* error) {
  std::vector<const dxlog_row_t*> rows;
  if (st)
    for (int i : st->view) rows.push_back(&st->data->rows[i]);
  const std::string csv = dxlog_csv(rows);
  GError* e = nullptr;
  if (!g_file_set_contents(path, csv.data(), (gssize)csv.size(), &e)) {
    if (error) *error = e->message;
    g_error_free(e);
    return false;
  }
  return true;
}
