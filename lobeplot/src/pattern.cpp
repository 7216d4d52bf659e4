/*
 * Keeps a plot project: a GTK list store with one row per pattern, the drawing settings that apply
 * to the whole plot, and running totals of visible patterns and samples. Each row holds a bare
 * pointer to a pattern that the project frees itself, so adding, removing and hiding must go
 * through the functions here to keep ownership and totals right. Unsaved changes are tracked at
 * two levels, a project flag raised by the setters and the list's signals, and a state inside each
 * pattern. The totals are kept up to date as patterns change, which spares a walk over the list
 * when they are read.
 */
#include "pattern.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kSizeDefault = 600;
constexpr int kSizeMin = 350;
constexpr int kSizeMax = 3000;
constexpr double kLineMin = 0.1;
constexpr double kLineMax = 2.0;

GtkTreeModel* tree(const pattern_t* p) { return GTK_TREE_MODEL(p->model); }

// The column is a plain pointer type, so GTK hands back the stored address without copying or
// referencing it; the project still owns the pattern.
pattern_data_t* row_data(const pattern_t* p, GtkTreeIter* iter) {
  pattern_data_t* data = nullptr;
  gtk_tree_model_get(tree(p), iter, PATTERN_COLUMN_DATA, &data, -1);
  return data;
}

// Every pattern in list order.
std::vector<pattern_data_t*> all(const pattern_t* p) {
  std::vector<pattern_data_t*> list;
  GtkTreeIter iter;
  for (bool ok = gtk_tree_model_get_iter_first(tree(p), &iter); ok;
       ok = gtk_tree_model_iter_next(tree(p), &iter))
    list.push_back(row_data(p, &iter));
  return list;
}

// Serves both row-changed and row-inserted, whose handlers take the same arguments. Deletion and
// reordering pass different ones and need handlers of their own.
void on_row_changed(GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer user_data) {
  static_cast<pattern_t*>(user_data)->changed = true;
}

void on_row_deleted(GtkTreeModel*, GtkTreePath*, gpointer user_data) {
  static_cast<pattern_t*>(user_data)->changed = true;
}

void on_rows_reordered(GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer, gpointer user_data) {
  static_cast<pattern_t*>(user_data)->changed = true;
}

}  // namespace

pattern_t* pattern_new() {
  auto* p = g_new0(pattern_t, 1);
  p->model = gtk_list_store_new(PATTERN_COLUMNS, G_TYPE_POINTER);
  p->title = g_strdup("");
  p->full_angle = true;
  p->black = true;
  p->normalize = true;
  p->legend = true;
  // The model must exist by now, because the reset walks the list and clears it.
  pattern_reset(p);
  g_signal_connect(p->model, "row-changed", G_CALLBACK(on_row_changed), p);
  g_signal_connect(p->model, "row-inserted", G_CALLBACK(on_row_changed), p);
  g_signal_connect(p->model, "row-deleted", G_CALLBACK(on_row_deleted), p);
  g_signal_connect(p->model, "rows-reordered", G_CALLBACK(on_rows_reordered), p);
  return p;
}

void pattern_reset(pattern_t* p) {
  g_assert(p != NULL);
  pattern_set_size(p, kSizeDefault);
  pattern_set_title(p, "");
  pattern_set_scale(p, 0);
  pattern_set_line(p, 1.0);
  pattern_set_interp(p, PATTERN_INTERP_LINEAR);
  pattern_set_full_angle(p, true);
  pattern_set_black(p, true);
  pattern_set_normalize(p, true);
  pattern_set_legend(p, true);
  pattern_clear(p);
  pattern_set_filename(p, nullptr);
  // Comes last, since the setters and the removal of rows above may each have raised the flag.
  p->changed = false;
}

void pattern_free(pattern_t* p) {
  g_assert(p != NULL);
  pattern_clear(p);
  // Someone else may still hold a reference to the model, so the handlers must go before the
  // project they point to is freed.
  g_signal_handlers_disconnect_by_data(p->model, p);
  g_object_unref(p->model);
  g_free(p->filename);
  g_free(p->title);
  if (p->ui && p->ui_free) p->ui_free(p->ui);
  g_free(p);
}

bool pattern_changed(const pattern_t* p) {
  g_assert(p != NULL);
  if (p->changed) return true;
  for (pattern_data_t* data : all(p))
    if (pattern_data_changed(data)) return true;
  return false;
}

// Clears both levels that pattern_changed looks at; leaving out either would keep the project
// reported as changed.
void pattern_unchanged(pattern_t* p) {
  g_assert(p != NULL);
  p->changed = false;
  for (pattern_data_t* data : all(p)) pattern_data_unchanged(data);
}

std::vector<pattern_data_t*> pattern_get_all(const pattern_t* p) {
  g_assert(p != NULL);
  return all(p);
}

GtkListStore* pattern_get_model(const pattern_t* p) {
  g_assert(p != NULL);
  return p->model;
}

pattern_ui_t* pattern_get_ui(const pattern_t* p) {
  g_assert(p != NULL);
  return p->ui;
}

// The callback is kept so that pattern_free can dispose of the controller; with a null callback
// the controller is left alone.
void pattern_set_ui(pattern_t* p, pattern_ui_t* ui, void (*ui_free)(pattern_ui_t*)) {
  g_assert(p != NULL);
  p->ui = ui;
  p->ui_free = ui_free;
}

// Takes ownership of the pattern and appends it. The row is inserted with its pointer already set,
// so row-inserted handlers can read it, but they run before the totals include it. The limits are
// not checked here; pattern_can_add answers that beforehand.
void pattern_add(pattern_t* p, pattern_data_t* data) {
  g_assert(p != NULL);
  g_assert(data != NULL);
  gtk_list_store_insert_with_values(p->model, nullptr, -1, PATTERN_COLUMN_DATA, data, -1);
  if (!pattern_data_get_hide(data)) p->visible++;
  p->samples += pattern_signal_count(pattern_data_get_signal(data));
  pattern_signal_set_interp(pattern_data_get_signal(data), p->interp);
}

void pattern_remove(pattern_t* p, GtkTreeIter* iter) {
  g_assert(p != NULL);
  g_assert(iter != NULL);
  pattern_data_t* data = row_data(p, iter);
  if (p->current == data) p->current = nullptr;
  if (data && !pattern_data_get_hide(data)) p->visible--;
  if (data) p->samples -= pattern_signal_count(pattern_data_get_signal(data));
  // The row goes first, so nothing watching the list sees a freed pattern.
  gtk_list_store_remove(p->model, iter);
  pattern_data_free(data);
}

void pattern_clear(pattern_t* p) {
  g_assert(p != NULL);
  p->current = nullptr;
  p->visible = 0;
  p->samples = 0;
  // The pointers are copied out first, because clearing the store drops the only list of them, and
  // the patterns are freed once no row refers to them.
  std::vector<pattern_data_t*> list = all(p);
  gtk_list_store_clear(p->model);
  for (pattern_data_t* data : list) pattern_data_free(data);
}

pattern_data_t* pattern_get_current(const pattern_t* p) {
  g_assert(p != NULL);
  return p->current;
}

// Borrows the pointer and does not mark the project changed, as the selection is not treated as an
// edit. Removing that pattern or clearing the list resets it to null.
void pattern_set_current(pattern_t* p, pattern_data_t* data) {
  g_assert(p != NULL);
  p->current = data;
}

int pattern_get_size(const pattern_t* p) {
  g_assert(p != NULL);
  return p->size;
}

// Clamps before comparing, so 100 becomes 350 and asking for 100 again changes nothing and leaves
// the flag alone.
void pattern_set_size(pattern_t* p, int value) {
  g_assert(p != NULL);
  if (value < kSizeMin) value = kSizeMin;
  if (value > kSizeMax) value = kSizeMax;
  if (p->size == value) return;
  p->size = value;
  p->changed = true;
}

const char* pattern_get_title(const pattern_t* p) {
  g_assert(p != NULL);
  return p->title;
}

void pattern_set_title(pattern_t* p, const char* value) {
  g_assert(p != NULL);
  g_assert(value != NULL);
  if (g_strcmp0(p->title, value) == 0) return;
  g_free(p->title);
  p->title = g_strdup(value);
  p->changed = true;
}

int pattern_get_scale(const pattern_t* p) {
  g_assert(p != NULL);
  return p->scale;
}

void pattern_set_scale(pattern_t* p, int value) {
  g_assert(p != NULL);
  if (p->scale == value) return;
  p->scale = value;
  p->changed = true;
}

double pattern_get_line(const pattern_t* p) {
  g_assert(p != NULL);
  return p->line;
}

void pattern_set_line(pattern_t* p, double value) {
  g_assert(p != NULL);
  // NaN fails both comparisons, so the negated test sends it to 0.1; 5.0 becomes 2.0.
  if (value > kLineMax)
    value = kLineMax;
  else if (!(value >= kLineMin))  // NaN too
    value = kLineMin;
  if (p->line == value) return;
  p->line = value;
  p->changed = true;
}

int pattern_get_interp(const pattern_t* p) {
  g_assert(p != NULL);
  return p->interp;
}

// The mode is also pushed into every pattern's signal. The early return relies on them already
// matching, which holds because pattern_add applies the current mode to each newcomer.
void pattern_set_interp(pattern_t* p, int value) {
  g_assert(p != NULL);
  if (p->interp == value) return;
  p->interp = value;
  p->changed = true;
  for (pattern_data_t* data : all(p))
    pattern_signal_set_interp(pattern_data_get_signal(data), value);
}

bool pattern_get_full_angle(const pattern_t* p) {
  g_assert(p != NULL);
  return p->full_angle;
}

void pattern_set_full_angle(pattern_t* p, bool value) {
  g_assert(p != NULL);
  if (p->full_angle == value) return;
  p->full_angle = value;
  p->changed = true;
}

bool pattern_get_black(const pattern_t* p) {
  g_assert(p != NULL);
  return p->black;
}

void pattern_set_black(pattern_t* p, bool value) {
  g_assert(p != NULL);
  if (p->black == value) return;
  p->black = value;
  p->changed = true;
}

bool pattern_get_normalize(const pattern_t* p) {
  g_assert(p != NULL);
  return p->normalize;
}

void pattern_set_normalize(pattern_t* p, bool value) {
  g_assert(p != NULL);
  if (p->normalize == value) return;
  p->normalize = value;
  p->changed = true;
}

bool pattern_get_legend(const pattern_t* p) {
  g_assert(p != NULL);
  return p->legend;
}

void pattern_set_legend(pattern_t* p, bool value) {
  g_assert(p != NULL);
  if (p->legend == value) return;
  p->legend = value;
  p->changed = true;
}

const char* pattern_get_filename(const pattern_t* p) {
  g_assert(p != NULL);
  return p->filename;
}

// Null is accepted and means no file name: g_strcmp0 compares it and g_strdup passes it through.
void pattern_set_filename(pattern_t* p, const char* value) {
  g_assert(p != NULL);
  if (g_strcmp0(p->filename, value) == 0) return;
  g_free(p->filename);
  p->filename = g_strdup(value);
  p->changed = true;
}

long long pattern_get_sample_count(const pattern_t* p) {
  g_assert(p != NULL);
  return p->samples;
}

int pattern_get_count(const pattern_t* p) {
  g_assert(p != NULL);
  return gtk_tree_model_iter_n_children(tree(p), nullptr);
}

// The sample limit covers the project's total, not one pattern. Comparing with the room left
// avoids adding two large counts, and a full list refuses even a pattern with no samples.
bool pattern_can_add(const pattern_t* p, long long samples) {
  g_assert(p != NULL);
  return pattern_get_count(p) < PATTERN_MAX_PATTERNS &&
         samples <= PATTERN_SIGNAL_MAX_SAMPLES - p->samples;
}

// Must be told of samples appended to a pattern already in the list. pattern_remove subtracts the
// signal's count at that moment, so unreported growth would leave the total too low.
void pattern_grown(pattern_t* p, int samples) {
  g_assert(p != NULL);
  p->samples += samples;
}

int pattern_get_visible_count(const pattern_t* p) {
  g_assert(p != NULL);
  return p->visible;
}

double pattern_get_peak(const pattern_t* p) {
  g_assert(p != NULL);
  // NaN stands for no peak yet and is what an empty list returns. A pattern whose own peak is NaN
  // cannot displace a number, since the comparison is false. Hidden patterns count too.
  double peak = NAN;
  for (pattern_data_t* data : all(p)) {
    double v = pattern_signal_get_peak(pattern_data_get_signal(data));
    if (std::isnan(peak) || v > peak) peak = v;
  }
  return peak;
}

void pattern_hide(pattern_t* p, pattern_data_t* data, bool value) {
  g_assert(p != NULL);
  g_assert(data != NULL);
  // Without this return a repeated call would shift the count again: with 3 visible, hiding one
  // gives 2, and hiding it once more must leave 2.
  if (pattern_data_get_hide(data) == value) return;
  p->visible += value ? -1 : 1;
  pattern_data_set_hide(data, value);
  p->changed = true;
}
