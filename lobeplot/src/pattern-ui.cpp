/*
 * Connects the widgets of the pattern window to the project they show. An edit travels from a
 * widget's signal to a handler, which writes the model and queues a redraw; the sync functions
 * carry values the other way and raise the blocked counter meanwhile, so that handlers do not
 * write them back. The active row of the list decides the current pattern, and the fields below
 * the list belong to that pattern. A running measurement sets the interactive flag and locks the
 * list; since dialogs run a loop of their own in which one can start, actions test the flag after
 * their dialog. Closing the main window frees the controller along with the widgets.
 */
#include "pattern-ui.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "dialog-run.h"
#include "pattern-batch.h"
#include "pattern-color.h"
#include "pattern-export.h"
#include "pattern-figures.h"
#include "pattern-import.h"
#include "pattern-json.h"
#include "pattern-plot.h"
#include "pattern-ui-accessible.h"
#include "pattern-ui-dialogs.h"
#include "pattern-ui-plot.h"

static const char* const title_error = "Antenna pattern";
static const char* const text_interactive =
    "Unable to continue operation during active interactive console mode";

// Scale selector items and the scale each stands for.
static const std::array<int, 6> scale_items = {0, -20, -30, -40, -50, -60};

static void redraw_plot(pattern_ui_t* ui) { gtk_widget_queue_draw(ui->window->plot); }
static void redraw_list(pattern_ui_t* ui) { gtk_widget_queue_draw(ui->window->list); }

static GtkTreeModel* model_of(pattern_ui_t* ui) {
  return GTK_TREE_MODEL(pattern_get_model(ui->pattern));
}

static pattern_signal_t* current_signal(pattern_ui_t* ui) {
  // No selected pattern means no signal either, so callers have to test the result for null.
  pattern_data_t* current = pattern_get_current(ui->pattern);
  return current ? pattern_data_get_signal(current) : nullptr;
}

// Refuses an action while a measurement runs; true when refused.
static bool refuse_interactive(pattern_ui_t* ui) {
  // Meant to be asked after any dialog of the action has closed, because the answer can change
  // while a dialog is open.
  if (!ui->interactive) return false;
  pattern_ui_dialog(ui->window->window, GTK_MESSAGE_ERROR, title_error, "%s", text_interactive);
  return true;
}

static void set_active_last(pattern_ui_t* ui) {
  // Counts the rows of the model the list shows at this moment, which is null before the first
  // full sync. An empty or missing model leaves the selection as it is.
  GtkTreeModel* shown = gtk_combo_box_get_model(GTK_COMBO_BOX(ui->window->list));
  int n = shown ? gtk_tree_model_iter_n_children(shown, nullptr) : 0;
  if (n > 0) gtk_combo_box_set_active(GTK_COMBO_BOX(ui->window->list), n - 1);
}

/* Accessors */

pattern_t* pattern_ui_get_pattern(pattern_ui_t* ui) { return ui->pattern; }

GtkWidget* pattern_ui_get_plot_window(pattern_ui_t* ui) {
  GtkWidget* plot_window = ui->window->window_plot;
  // The plot window exists even while the plot is attached, but hidden, so visibility and not the
  // pointer decides. The pointer is null once the window has been closed for good.
  if (plot_window && gtk_widget_get_visible(plot_window)) return plot_window;
  return ui->window->window;
}

int pattern_ui_get_focus_idx(const pattern_ui_t* ui) { return ui->focus_idx; }
void pattern_ui_set_focus_idx(pattern_ui_t* ui, int value) { ui->focus_idx = value; }
int pattern_ui_get_rotating_idx(const pattern_ui_t* ui) { return ui->rotating_idx; }
void pattern_ui_set_rotating_idx(pattern_ui_t* ui, int value) { ui->rotating_idx = value; }

static void reset_pointer(pattern_ui_t* ui) {
  // -1 stands for no index. Selecting, removing or clearing patterns comes through here, since an
  // index kept from the previous pattern would be paired with the new one in plot_focus.
  ui->focus_idx = -1;
  ui->rotating_idx = -1;
}

/* Writing the model into the widgets */

void pattern_ui_sync_name(pattern_ui_t* ui, bool redraw) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  // Setting the text emits "changed", and without the block pattern_ui_name would write the value
  // straight back as if the user had typed it. A counter and not a flag, because pattern_ui_sync
  // raises it around these functions and their own decrement must not unblock too early.
  ui->blocked++;
  gtk_entry_set_text(GTK_ENTRY(ui->window->e_name), current ? pattern_data_get_name(current) : "");
  ui->blocked--;
  if (redraw) {
    // The name is part of the row's text, so the list is redrawn as well as the plot.
    redraw_list(ui);
    redraw_plot(ui);
  }
}

void pattern_ui_sync_freq(pattern_ui_t* ui, bool redraw) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  ui->blocked++;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(ui->window->s_freq),
                            current ? pattern_data_get_freq(current) : 0);
  ui->blocked--;
  if (redraw) redraw_plot(ui);
}

void pattern_ui_sync_avg(pattern_ui_t* ui, bool redraw) {
  pattern_signal_t* s = current_signal(ui);
  ui->blocked++;
  // The averaging is a property of the signal and not of the pattern's data, hence the way through
  // current_signal.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(ui->window->s_avg), s ? pattern_signal_get_avg(s) : 0);
  ui->blocked--;
  if (redraw) redraw_plot(ui);
}

void pattern_ui_sync_color(pattern_ui_t* ui, bool redraw) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  // Shown while no pattern is selected; all four components are zero, so the button has no color
  // of its own then.
  static const GdkRGBA transparent = {0, 0, 0, 0};
  ui->blocked++;
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(ui->window->b_color),
                             current ? pattern_data_get_color(current) : &transparent);
  ui->blocked--;
  if (redraw) redraw_plot(ui);
}

static void sync_toggle(pattern_ui_t* ui, GtkWidget* toggle, bool value, bool redraw) {
  // Shared by the check boxes of the selected pattern: "toggled" is emitted when the state really
  // changes, and the block keeps that from reaching the model.
  ui->blocked++;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), value);
  ui->blocked--;
  if (redraw) redraw_plot(ui);
}

void pattern_ui_sync_hide(pattern_ui_t* ui, bool redraw) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  sync_toggle(ui, ui->window->x_hide, current && pattern_data_get_hide(current), redraw);
}

void pattern_ui_sync_fill(pattern_ui_t* ui, bool redraw) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  sync_toggle(ui, ui->window->x_fill, current && pattern_data_get_fill(current), redraw);
}

void pattern_ui_sync_rev(pattern_ui_t* ui, bool redraw) {
  pattern_signal_t* s = current_signal(ui);
  sync_toggle(ui, ui->window->x_rev, s && pattern_signal_get_rev(s), redraw);
}

void pattern_ui_sync_data(pattern_ui_t* ui) {
  // No field has to be written after new samples. Drawing the plot also refreshes the figures, and
  // drawing the list refreshes the sample counts in its rows.
  redraw_plot(ui);
  redraw_list(ui);
}

void pattern_ui_sync(pattern_ui_t* ui, bool no_selection, bool interactive) {
  pattern_ui_window_t* w = ui->window;
  pattern_ui_accessible_init(ui);
  // Held over all the field updates; each of them raises and lowers the counter once more, and it
  // returns to its former value at the end.
  ui->blocked++;
  pattern_ui_sync_name(ui, false);
  pattern_ui_sync_freq(ui, false);
  pattern_ui_sync_avg(ui, false);
  pattern_ui_sync_color(ui, false);
  pattern_ui_sync_hide(ui, false);
  pattern_ui_sync_fill(ui, false);
  pattern_ui_sync_rev(ui, false);

  // The two flags give three states in use. Selected and idle enables everything; no selection and
  // idle turns off what needs a pattern but keeps files and list usable; no selection with
  // interactive set locks the files and the whole list. A measurement is therefore passed as "no
  // selection" although its pattern is the current one.
  bool m = !(no_selection && interactive);
  bool o = !no_selection;
  for (GtkWidget* x :
       {w->b_new, w->b_load, w->b_save, w->b_save_as, w->b_render, w->b_add, w->box_list})
    gtk_widget_set_sensitive(x, m);
  for (GtkWidget* x : {w->b_down, w->b_up, w->b_export, w->b_remove, w->b_clear})
    gtk_widget_set_sensitive(x, o);
  // While a measurement runs the pattern's fields keep the state they had, so the name, color or
  // rotation of the pattern being measured can still be edited.
  if (!interactive) {
    for (GtkWidget* x : {w->e_name, w->s_freq, w->s_avg, w->b_color, w->b_color_next,
                         w->b_rotate_reset, w->b_rotate_ccw_fast, w->b_rotate_ccw, w->b_rotate_peak,
                         w->b_rotate_cw, w->b_rotate_cw_fast, w->x_fill, w->x_rev, w->x_hide})
      gtk_widget_set_sensitive(x, o);
  }
  ui->blocked--;
}

void pattern_ui_sync_full(pattern_ui_t* ui) {
  pattern_ui_window_t* w = ui->window;
  pattern_t* p = ui->pattern;
  // The settings below emit change signals as they are written. Without the block each would be
  // taken for an edit of the project just loaded.
  ui->blocked++;
  int size = pattern_get_size(p);
  pattern_ui_window_set_plot_size(w, size);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->s_size), size);
  gtk_entry_set_text(GTK_ENTRY(w->e_title), pattern_get_title(p));
  // A scale that is not in the table leaves the selector without an active item; pattern_ui_scale
  // ignores that state, so the project keeps its value.
  int scale_item = -1;
  for (size_t i = 0; i < scale_items.size(); i++)
    if (scale_items[i] == pattern_get_scale(p)) scale_item = static_cast<int>(i);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->c_scale), scale_item);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->s_line), pattern_get_line(p));
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->c_interp), pattern_get_interp(p));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_full_angle), pattern_get_full_angle(p));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_black), pattern_get_black(p));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_normalize), pattern_get_normalize(p));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_legend), pattern_get_legend(p));
  // Swapping the model also changes the active row, so it is done under the block. The row is
  // selected further down, with the handler allowed to run.
  gtk_combo_box_set_model(GTK_COMBO_BOX(w->list), model_of(ui));
  ui->blocked--;

  // Selecting a row runs the selection handler, which writes the pattern's values.
  if (gtk_tree_model_iter_n_children(model_of(ui), nullptr) > 0) {
    // Making a row active that is active already emits nothing, and the fields would keep the old
    // pattern's values. Going through -1 makes sure that "changed" is emitted for row 0.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(w->list)) == 0)
      gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), 0);
  } else {
    // With no rows there is no selection signal to rely on, so what the handler would do is done
    // here directly.
    pattern_set_current(p, nullptr);
    reset_pointer(ui);
    pattern_ui_sync(ui, true, false);
  }
  // A measurement may have started while a load error was shown; the selection above
  // unlocked the list.
  if (ui->interactive) pattern_ui_sync(ui, true, true);
  pattern_ui_window_set_title(w, pattern_get_filename(p));
  redraw_plot(ui);
}

// Makes a row of the shown list active as a click would, without the plot redraw.
static void select_quietly(pattern_ui_t* ui, GtkTreeIter* iter) {
  GtkComboBox* list = GTK_COMBO_BOX(ui->window->list);
  // Keeps pattern_ui_select from running, as it would redraw the plot. Its other work is repeated
  // below.
  ui->blocked++;
  if (iter)
    gtk_combo_box_set_active_iter(list, iter);
  else
    set_active_last(ui);
  ui->blocked--;
  GtkTreeIter active;
  pattern_data_t* data = nullptr;
  // The active row is read back from the list and not taken from iter, which covers both a given
  // row and the last one. On an empty list nothing is active, data stays null and the fields are
  // locked.
  bool any = gtk_combo_box_get_active_iter(list, &active);
  if (any)
    gtk_tree_model_get(gtk_combo_box_get_model(list), &active, PATTERN_COLUMN_DATA, &data, -1);
  pattern_set_current(ui->pattern, data);
  reset_pointer(ui);
  pattern_ui_sync(ui, !any, false);
}

// Shows or hides the measurement read-out; one line more or less, so the plot may have to
// give way on a small screen.
static void show_measuring_line(pattern_ui_window_t* w, bool on) {
  // Returning early when nothing changes spares the window a new layout; the timer comes through
  // here twice a second.
  if (gtk_widget_get_visible(w->l_measuring) == on) return;
  // Must come before the sizing: the plot is fitted to what the rest of the window needs, and a
  // label counts there only while it is visible.
  gtk_widget_set_visible(w->l_measuring, on);
  pattern_ui_window_set_plot_size(w, w->plot_size);
}

static gboolean show_measuring(gpointer data) {
  auto* ui = static_cast<pattern_ui_t*>(data);
  pattern_ui_window_t* w = ui->window;
  // The measurement has ended since the last round. The timer id is cleared together with removing
  // the source, so that the next measurement starts a new timer and pattern_ui_window_free does
  // not remove a dead one.
  if (!ui->interactive) {
    show_measuring_line(w, false);
    w->measuring_timer = 0;
    return G_SOURCE_REMOVE;
  }
  pattern_data_t* current = pattern_get_current(ui->pattern);
  // The current pattern is the one being measured, since starting a measurement makes the last row
  // current.
  int samples = current ? pattern_signal_count(pattern_data_get_signal(current)) : 0;
  char* text =
      pattern_ui_window_measuring_text(g_get_monotonic_time() - w->measuring_since, samples);
  GtkLabel* label = GTK_LABEL(w->l_measuring);
  // The label is touched only when its text differs, because setting it queues a new layout.
  if (g_strcmp0(gtk_label_get_text(label), text) != 0) gtk_label_set_text(label, text);
  g_free(text);
  show_measuring_line(w, true);
  // The return value matters to the timer alone; the direct call from measuring ignores it.
  return G_SOURCE_CONTINUE;
}

// The read-out of a measurement, its clock started anew with each one. It is hidden by the
// timer's next round after the end, not at once: a controller that sends one short
// measurement after the other would otherwise change the window's layout with each.
static void measuring(pattern_ui_t* ui, bool on) {
  pattern_ui_window_t* w = ui->window;
  if (!on) return;
  w->measuring_since = g_get_monotonic_time();
  // A measurement that begins before the timer has noticed the end of the previous one goes on
  // with the same timer, so there are never two.
  if (!w->measuring_timer) w->measuring_timer = g_timeout_add(500, show_measuring, ui);
  // Called at once so that the line does not appear half a second late. The interactive flag has
  // to be set by then, or this call would take the branch for an ended measurement and drop the id
  // of a live timer.
  show_measuring(ui);
}

void pattern_ui_set_interactive(pattern_ui_t* ui, bool value) {
  // Set before measuring is called, which shows the read-out according to this flag.
  ui->interactive = value;
  measuring(ui, value);
  if (value) {
    // Makes the last row current and then locks the list. The order matters: the sync inside
    // select_quietly treats the program as idle and would undo the lock if it came second.
    select_quietly(ui, nullptr);
    pattern_ui_sync(ui, true, true);
  } else {
    // Unlocks the files, the list and the fields again. The read-out line stays until the timer's
    // next round.
    pattern_ui_sync(ui, false, false);
  }
}

void pattern_ui_interactive(pattern_ui_t* ui, bool value) {
  pattern_ui_set_interactive(ui, value);
  redraw_plot(ui);
}

// The selector keeps the project's list: setting a model again builds a menu item for
// every row, so a measurement (START ... STOP) or an import would cost as many rows as the
// project holds. The rows only come in; the selection follows at the end of a slice.
void pattern_ui_list_detach(pattern_ui_t* ui) {}

bool pattern_ui_list_whole(pattern_ui_t* ui) {
  // True when the selector shows the project's own store and not another model or none.
  return gtk_combo_box_get_model(GTK_COMBO_BOX(ui->window->list)) == model_of(ui);
}

void pattern_ui_list_attach(pattern_ui_t* ui, bool measuring) {
  GtkTreeModel* model = model_of(ui);
  GtkComboBox* list = GTK_COMBO_BOX(ui->window->list);
  if (gtk_combo_box_get_model(list) != model) {
    // Exchanging the model changes the active row. The block holds the handler back, and the right
    // row is made active below.
    ui->blocked++;
    gtk_combo_box_set_model(list, model);
    ui->blocked--;
  }
  // The current pattern's row active; a measurement is the last row or near it.
  pattern_data_t* current = pattern_get_current(ui->pattern);
  GtkTreeIter iter;
  int n = gtk_tree_model_iter_n_children(model, nullptr);
  // Searched from the end, where the pattern usually is, so the cost does not grow with the
  // project. Without a current pattern the loop does not start and the selection stays.
  for (int k = n - 1; k >= 0 && current; k--) {
    pattern_data_t* data = nullptr;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, k)) break;
    gtk_tree_model_get(model, &iter, PATTERN_COLUMN_DATA, &data, -1);
    if (data == current) {
      GtkTreeIter active;
      // In a list store the user_data of an iterator identifies its row, so equal pointers mean
      // that the row is active already. Selecting it again would reset the pointer state and
      // rewrite the fields for nothing.
      if (!gtk_combo_box_get_active_iter(list, &active) || active.user_data != iter.user_data)
        select_quietly(ui, &iter);
      break;
    }
  }
}

/* List */

char* pattern_ui_format_desc(int n, const pattern_data_t* data) {
  pattern_signal_t* s = pattern_data_get_signal(data);
  int interp = pattern_signal_interp(s);
  // Rows are numbered from 1 while n counts from 0. With n = 2, the name "Yagi", 360 samples and a
  // value of 4 this gives "3. Yagi (360 samples) [4x]"; a value below 2 leaves the bracket out.
  // The caller releases the string with g_free.
  if (interp >= 2)
    return g_strdup_printf("%d. %s (%d samples) [%dx]", n + 1, pattern_data_get_name(data),
                           pattern_signal_count(s), interp);
  return g_strdup_printf("%d. %s (%d samples)", n + 1, pattern_data_get_name(data),
                         pattern_signal_count(s));
}

static void list_cell_text(GtkCellLayout* layout, GtkCellRenderer* cell, GtkTreeModel* model,
                           GtkTreeIter* iter, gpointer data) {
  pattern_data_t* pd = nullptr;
  gtk_tree_model_get(model, iter, PATTERN_COLUMN_DATA, &pd, -1);
  // A row whose data column is still null has nothing to describe, and the cell is left as it is.
  if (!pd) return;
  GtkTreePath* path = gtk_tree_model_get_path(model, iter);
  // The number comes from the row's position at the time of drawing, so moving or removing rows
  // renumbers the list without any stored text to update.
  int n = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  char* text = pattern_ui_format_desc(n, pd);
  // A hidden pattern stays in the list with its text struck through, which is why pattern_ui_hide
  // redraws the list.
  g_object_set(cell, "text", text, "strikethrough", pattern_data_get_hide(pd) ? TRUE : FALSE,
               nullptr);
  g_free(text);
}

static void pattern_ui_select(GtkComboBox* combo, pattern_ui_t* ui) {
  // Reached for changes made by the user and by code that selects without the block, such as
  // pattern_ui_sync_full and pattern_ui_remove.
  if (ui->blocked) return;
  GtkTreeIter iter;
  pattern_data_t* data = nullptr;
  bool active = gtk_combo_box_get_active_iter(combo, &iter);
  if (active)
    gtk_tree_model_get(gtk_combo_box_get_model(combo), &iter, PATTERN_COLUMN_DATA, &data, -1);
  // With no active row data is null, which clears the current pattern. It must be set before the
  // sync, which reads the fields from the current pattern.
  pattern_set_current(ui->pattern, data);
  reset_pointer(ui);
  pattern_ui_sync(ui, !active, false);
  redraw_plot(ui);
}

static void pattern_ui_down(GtkWidget* widget, pattern_ui_t* ui) {
  GtkTreeIter iter, next;
  if (!gtk_combo_box_get_active_iter(GTK_COMBO_BOX(ui->window->list), &iter)) return;
  // Stepping changes the iterator in place, so a copy is moved and iter keeps pointing at the
  // selected row. On the last row there is no next one and nothing happens.
  next = iter;
  if (!gtk_tree_model_iter_next(model_of(ui), &next)) return;
  // Exchanges the row with its neighbour inside the project's own store, so the order of the
  // project changes and not just its display.
  gtk_list_store_move_after(pattern_get_model(ui->pattern), &iter, &next);
  redraw_list(ui);
  redraw_plot(ui);
}

static void pattern_ui_up(GtkWidget* widget, pattern_ui_t* ui) {
  GtkTreeIter iter, prev;
  if (!gtk_combo_box_get_active_iter(GTK_COMBO_BOX(ui->window->list), &iter)) return;
  prev = iter;
  // Fails on the first row, which therefore stays where it is.
  if (!gtk_tree_model_iter_previous(model_of(ui), &prev)) return;
  gtk_list_store_move_before(pattern_get_model(ui->pattern), &iter, &prev);
  redraw_list(ui);
  redraw_plot(ui);
}

/* Files */

// Asks about unsaved changes; true when the caller may go on.
static bool ask_unsaved(pattern_ui_t* ui) {
  if (!pattern_changed(ui->pattern)) return true;
  switch (pattern_ui_dialog_ask_unsaved(ui->window->window)) {
    case GTK_RESPONSE_NO:
      return true;
    case GTK_RESPONSE_YES:
      pattern_ui_save(nullptr, ui);
      // Saving can fail or be cancelled in the file chooser. Asking the project again covers both:
      // as long as it counts as changed, the caller must not discard it.
      return !pattern_changed(ui->pattern);
    default:
      // Cancel, and closing the dialog without an answer, both stop the action.
      return false;
  }
}

void pattern_ui_new(GtkWidget* widget, pattern_ui_t* ui) {
  // The question about unsaved changes comes first because a measurement may start while it is
  // open; the refusal is then decided on the state after it.
  if (!ask_unsaved(ui) || refuse_interactive(ui)) return;
  pattern_t* p = ui->pattern;
  // The plot size outlives the reset, so a new project opens in a window of the same size. Marking
  // it unchanged comes last, after the size has been written.
  int size = pattern_get_size(p);
  pattern_reset(p);
  pattern_set_size(p, size);
  pattern_unchanged(p);
  pattern_ui_sync_full(ui);
}

void pattern_ui_load(GtkWidget* widget, pattern_ui_t* ui) {
  if (!ask_unsaved(ui)) return;
  char* filename = pattern_ui_dialog_open(ui->window->window);
  if (!filename) return;
  // Tested after the chooser has closed. The name is released below whether or not the file was
  // loaded.
  if (!refuse_interactive(ui)) {
    pattern_reset(ui->pattern);
    char* message = nullptr;
    if (!pattern_json_load(ui->pattern, filename, &message)) {
      pattern_ui_dialog(nullptr, GTK_MESSAGE_ERROR, "Error", "%s", message ? message : "");
      g_free(message);
    }
    // Also runs after a failed load: the old project has been reset by then, and the widgets must
    // show what the project holds now.
    pattern_ui_sync_full(ui);
  }
  g_free(filename);
}

// Writes the project; it counts as saved (unchanged) only when the whole file was written,
// so that a failed save still asks before the work is discarded.
static void save_to(pattern_ui_t* ui, const char* filename) {
  if (pattern_json_save(ui->pattern, filename))
    pattern_unchanged(ui->pattern);
  else
    pattern_ui_dialog(ui->window->window, GTK_MESSAGE_ERROR, title_error,
                      "Unable to save the file.");
}

void pattern_ui_save(GtkWidget* widget, pattern_ui_t* ui) {
  const char* filename = pattern_get_filename(ui->pattern);
  // A project that was never saved has no name yet, so Save turns into Save as.
  if (!filename) {
    pattern_ui_save_as(widget, ui);
    return;
  }
  // The name belongs to the project, so save_to works on a copy that stays valid whatever happens
  // to the original during the save.
  char* name = g_strdup(filename);
  save_to(ui, name);
  g_free(name);
}

void pattern_ui_save_as(GtkWidget* widget, pattern_ui_t* ui) {
  char* filename = pattern_ui_dialog_save(ui->window->window);
  // A null name means that the chooser was cancelled; nothing has been changed at this point.
  if (!filename) return;
  // The chosen name is taken even when writing fails, so Save tries it again.
  pattern_set_filename(ui->pattern, filename);
  pattern_ui_window_set_title(ui->window, filename);
  save_to(ui, filename);
  g_free(filename);
}

// What the pointer marks on the plot.
static pattern_plot_focus_t plot_focus(pattern_ui_t* ui) {
  // Pairs the index with the current pattern it refers to; drawing on the screen and rendering to
  // a file both get it.
  return {pattern_get_current(ui->pattern), ui->focus_idx};
}

void pattern_ui_render(GtkWidget* widget, pattern_ui_t* ui) {
  char* filename = pattern_ui_dialog_render(ui->window->window);
  if (!filename) return;
  // The file is drawn from the project itself, without the reduction applied on a small screen.
  if (!pattern_plot_to_file(filename, ui->pattern, plot_focus(ui)))
    pattern_ui_dialog(ui->window->window, GTK_MESSAGE_ERROR, title_error,
                      "Unable to save the image.");
  g_free(filename);
}

void pattern_ui_export(GtkWidget* widget, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (!current) return;
  // Checked before the chooser opens, so nobody picks a file name for a pattern that has nothing
  // to write.
  if (pattern_signal_count(pattern_data_get_signal(current)) == 0) {
    pattern_ui_dialog(ui->window->window, GTK_MESSAGE_ERROR, title_error,
                      "No signal samples available.");
    return;
  }
  char* filename = pattern_ui_dialog_export(ui->window->window);
  if (!filename) return;
  if (!pattern_export(current, filename))
    pattern_ui_dialog(ui->window->window, GTK_MESSAGE_ERROR, title_error,
                      "Unable to export the pattern data.");
  g_free(filename);
}

static void import_error(pattern_ui_t* ui, int result, const char* filename) {
  // The text is shown as markup, in which an ampersand or an angle bracket in a file name would be
  // read as syntax, so the arguments are escaped while it is put together.
  char* text = g_markup_printf_escaped("%s:\n%s", pattern_import_message(result), filename);
  pattern_ui_dialog_markup(ui->window->window, GTK_MESSAGE_ERROR, title_error, text);
  g_free(text);
}

void pattern_ui_read(pattern_ui_t* ui, GSList* filenames) {
  bool any = false;
  for (GSList* l = filenames; l; l = l->next) {
    // An error message runs its own loop, in which a measurement may start: the rest of the
    // files would join the list behind it and take its selection. Or the program is ending.
    if (ui->interactive || dialog_run_quitting()) break;
    const char* filename = static_cast<const char*>(l->data);
    int result = pattern_batch_import(ui->pattern, filename);
    if (result != PATTERN_IMPORT_OK) {
      import_error(ui, result, filename);
      // A file that cannot be read is reported and skipped, and the remaining ones are still
      // imported.
      continue;
    }
    any = true;
  }
  if (any) {
    // Selects the last row, the newest import, and so makes it current. During a measurement the
    // selection belongs to the measured pattern and is left alone.
    if (!ui->interactive) set_active_last(ui);
    redraw_plot(ui);
  }
}

void pattern_ui_add(GtkWidget* widget, pattern_ui_t* ui) {
  GSList* filenames = pattern_ui_dialog_import(ui->window->window);
  if (!filenames) return;
  // Asked after the chooser: a measurement may have started while it was open.
  if (!refuse_interactive(ui)) pattern_ui_read(ui, filenames);
  // Frees the list together with the names in it; pattern_ui_read only reads them, so this also
  // holds when the import was refused.
  g_slist_free_full(filenames, g_free);
}

void pattern_ui_drop_uris(pattern_ui_t* ui, char** uris) {
  // A drop during a measurement is ignored without a message, unlike the Add button, which
  // explains its refusal.
  if (ui->interactive || !uris) return;
  GSList* filenames = nullptr;
  // Prepending reverses the dropped order.
  for (char** u = uris; *u; u++) {
    // Gives null for an address that is not a local file, such as one of a web page, and such
    // entries are left out.
    char* filename = g_filename_from_uri(*u, nullptr, nullptr);
    if (filename) filenames = g_slist_prepend(filenames, filename);
  }
  if (filenames) pattern_ui_read(ui, filenames);
  g_slist_free_full(filenames, g_free);
}

static void drag_data_received(GtkWidget* widget, GdkDragContext* context, int x, int y,
                               GtkSelectionData* data, guint info, guint time, pattern_ui_t* ui) {
  char** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  // The list is null when the dropped data holds no addresses; both this call and g_strfreev
  // accept that.
  pattern_ui_drop_uris(ui, uris);
  g_strfreev(uris);
}

void pattern_ui_remove(GtkWidget* widget, pattern_ui_t* ui) {
  GtkComboBox* list = GTK_COMBO_BOX(ui->window->list);
  GtkTreeIter iter;
  if (!gtk_combo_box_get_active_iter(list, &iter)) return;
  if (!pattern_ui_dialog_yesno(ui->window->window, "Remove pattern data",
                               "Do you really want to remove current pattern data?"))
    return;
  // Tested after the question, since a measurement may have started while it was open and its row
  // must not be taken away.
  if (refuse_interactive(ui)) return;
  GtkTreeIter other = iter;
  // The selection moves to a neighbour before the row is removed, so the current pattern is never
  // one that is already gone. With rows A, B, C, removing B selects C, removing C selects B, and
  // removing the last remaining row selects nothing.
  if (gtk_tree_model_iter_next(model_of(ui), &other)) {
    gtk_combo_box_set_active_iter(list, &other);
  } else {
    other = iter;
    if (gtk_tree_model_iter_previous(model_of(ui), &other))
      gtk_combo_box_set_active_iter(list, &other);
    else
      gtk_combo_box_set_active(list, -1);
  }
  // iter still points at the old row, because iterators of a list store stay valid while other
  // rows are selected.
  pattern_remove(ui->pattern, &iter);
  reset_pointer(ui);
  redraw_list(ui);
  redraw_plot(ui);
}

void pattern_ui_clear(GtkWidget* widget, pattern_ui_t* ui) {
  if (!pattern_ui_dialog_yesno(ui->window->window, "Remove all pattern data",
                               "Do you really want to remove all pattern data?"))
    return;
  if (refuse_interactive(ui)) return;
  pattern_clear(ui->pattern);
  reset_pointer(ui);
  redraw_plot(ui);
}

/* Plot settings */

static void pattern_ui_size(GtkSpinButton* spin, pattern_ui_t* ui) {
  int size = gtk_spin_button_get_value_as_int(spin);
  // The drawing area follows the spin button even while blocked; what the block prevents is
  // writing the value into the project.
  pattern_ui_window_set_plot_size(ui->window, size);
  if (ui->blocked) return;
  pattern_set_size(ui->pattern, size);
  redraw_plot(ui);
}

static void pattern_ui_title(GtkEntry* entry, pattern_ui_t* ui) {
  if (ui->blocked) return;
  pattern_set_title(ui->pattern, gtk_entry_get_text(entry));
  redraw_plot(ui);
}

static void pattern_ui_scale(GtkComboBox* combo, pattern_ui_t* ui) {
  if (ui->blocked) return;
  int item = gtk_combo_box_get_active(combo);
  // The index is -1 when no item is active, which would read outside the table.
  if (item < 0 || item >= static_cast<int>(scale_items.size())) return;
  pattern_set_scale(ui->pattern, scale_items[item]);
  redraw_plot(ui);
}

static void pattern_ui_line(GtkSpinButton* spin, pattern_ui_t* ui) {
  if (ui->blocked) return;
  pattern_set_line(ui->pattern, gtk_spin_button_get_value(spin));
  redraw_plot(ui);
}

static void pattern_ui_interp(GtkComboBox* combo, pattern_ui_t* ui) {
  if (ui->blocked) return;
  int item = gtk_combo_box_get_active(combo);
  if (item < 0 || item >= PATTERN_INTERP_N) return;
  pattern_set_interp(ui->pattern, item);
  // The rows are redrawn too, because their text can end in the number that pattern_signal_interp
  // reports.
  redraw_list(ui);
  redraw_plot(ui);
}

static bool toggled(GtkToggleButton* b) { return gtk_toggle_button_get_active(b); }

static void pattern_ui_full_angle(GtkToggleButton* b, pattern_ui_t* ui) {
  if (ui->blocked) return;
  pattern_set_full_angle(ui->pattern, toggled(b));
  redraw_plot(ui);
}

static void pattern_ui_black(GtkToggleButton* b, pattern_ui_t* ui) {
  if (ui->blocked) return;
  pattern_set_black(ui->pattern, toggled(b));
  redraw_plot(ui);
}

static void pattern_ui_normalize(GtkToggleButton* b, pattern_ui_t* ui) {
  if (ui->blocked) return;
  pattern_set_normalize(ui->pattern, toggled(b));
  redraw_plot(ui);
}

static void pattern_ui_legend(GtkToggleButton* b, pattern_ui_t* ui) {
  pattern_set_legend(ui->pattern, toggled(b));
  redraw_plot(ui);
}

static gboolean pattern_ui_plot(GtkWidget* widget, cairo_t* cr, pattern_ui_t* ui) {
  // On screen the plot is redrawn for every sample of a measurement; the coarser of cairo's
  // antialiasing grids strokes the curves in two thirds of the time and looks the same at
  // these line widths. Renders to files keep the finest.
  //
  // The plot is drawn in the program's memory and sent to the display as one picture: stroked
  // on the display's own surface, every curve becomes trapezoids for the X server to render,
  // which is many times slower with thousands of curves and blocks the program meanwhile.
  GdkWindow* window = gtk_widget_get_window(widget);
  int width = gtk_widget_get_allocated_width(widget),
      height = gtk_widget_get_allocated_height(widget);
  // Needs the widget's GdkWindow, so that the picture matches its pixel density; the 0 at the end
  // asks for the window's own scale. Without a window there is no picture and the plot is drawn
  // directly.
  cairo_surface_t* picture =
      window
          ? gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, width, height, 0)
          : nullptr;
  // A plot larger than the screen allows is shown scaled down.
  double scale = 1.0 / pattern_ui_window_plot_scale(ui->window);
  // cairo reports a failed surface through its status and not by a null pointer, so both are
  // tested. The other branch draws the same plot straight to the widget.
  if (picture && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
    cairo_t* pcr = cairo_create(picture);
    cairo_set_antialias(pcr, CAIRO_ANTIALIAS_FAST);
    // pattern_plot draws in the project's own pixels. A plot of 1200 shown in an area of 600 has a
    // plot scale of 2.0, so everything is drawn at 0.5 and fills the area exactly.
    cairo_scale(pcr, scale, scale);
    pattern_plot(pcr, ui->pattern, plot_focus(ui));
    cairo_destroy(pcr);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
  } else {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    cairo_scale(cr, scale, scale);
    pattern_plot(cr, ui->pattern, plot_focus(ui));
  }
  // Also releases a surface that failed to be created, as that is still an object to be destroyed.
  if (picture) cairo_surface_destroy(picture);
  // Whatever changes the selected pattern's curve redraws the plot, so its figures are
  // brought up to date with every drawing, also while a measurement runs.
  pattern_ui_sync_figures(ui);
  return FALSE;
}

void pattern_ui_sync_figures(pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  // Both stay null without a selected pattern, which empties the label and removes the tooltip
  // below.
  char* text = nullptr;
  char* note = nullptr;
  if (current) {
    pattern_figures_t f = pattern_figures(pattern_data_get_signal(current));
    text = pattern_figures_format_readout(&f, pattern_get_full_angle(ui->pattern));
    // Figures of a noisy curve rest on a smoothed copy of it: the read-out says so.
    if (f.smoothing > 1 && !std::isnan(f.bearing))
      note = g_strdup_printf(
          "Measured on the curve averaged over %d samples: its levels scatter "
          "by about %.1f dB",
          f.smoothing, f.noise);
  }
  GtkLabel* label = GTK_LABEL(ui->window->l_figures);
  // This runs inside every drawing of the plot. Setting the text queues a new layout, so an
  // unchanged text must not be set again or drawing would keep causing more work.
  if (g_strcmp0(gtk_label_get_text(label), text ? text : "") != 0)
    gtk_label_set_text(label, text ? text : "");
  GtkWidget* widget = ui->window->l_figures;
  char* shown = gtk_widget_get_tooltip_text(widget);
  // g_strcmp0 treats two null strings as equal, so a missing tooltip is not cleared over and over.
  // A null note removes the one that is shown.
  if (g_strcmp0(shown, note) != 0) gtk_widget_set_tooltip_text(widget, note);
  g_free(shown);
  g_free(note);
  g_free(text);
}

void pattern_ui_copy_figures(GtkWidget* widget, pattern_ui_t* ui) {
  char* table = pattern_figures_table(ui->pattern);
  // The clipboard keeps its own copy, so the table can be freed at once. The length -1 means up to
  // the terminating zero.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), table, -1);
  g_free(table);
}

/* The selected pattern */

static void pattern_ui_name(GtkEntry* entry, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  // Without a selected pattern there is nothing to name, so the text typed is not stored anywhere.
  if (ui->blocked || !current) return;
  pattern_data_set_name(current, gtk_entry_get_text(entry));
  redraw_list(ui);
  redraw_plot(ui);
}

static void pattern_ui_freq(GtkSpinButton* spin, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (ui->blocked || !current) return;
  pattern_data_set_freq(current, gtk_spin_button_get_value_as_int(spin));
  redraw_plot(ui);
}

static void pattern_ui_avg(GtkSpinButton* spin, pattern_ui_t* ui) {
  pattern_signal_t* s = current_signal(ui);
  if (ui->blocked || !s) return;
  pattern_signal_set_avg(s, gtk_spin_button_get_value_as_int(spin));
  redraw_plot(ui);
}

static gboolean pattern_ui_format_zero(GtkSpinButton* spin, gpointer data) {
  // Handler of the "output" signal: TRUE tells GTK that the text has been set, here to an empty
  // one for zero, and FALSE leaves the usual number format to it.
  if (gtk_spin_button_get_value_as_int(spin) != 0) return FALSE;
  gtk_entry_set_text(GTK_ENTRY(spin), "");
  return TRUE;
}

static void pattern_ui_color(GtkColorButton* button, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (ui->blocked || !current) return;
  GdkRGBA color;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &color);
  pattern_data_set_color(current, &color);
  redraw_plot(ui);
}

static void pattern_ui_color_next(GtkWidget* widget, pattern_ui_t* ui) {
  if (ui->blocked) return;
  GdkRGBA color;
  pattern_color_next(&color);
  // Setting the color from code does not emit "color-set", which GTK reserves for a choice by the
  // user. The signal is therefore emitted by hand, and pattern_ui_color stores the color as it
  // does for a picked one.
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(ui->window->b_color), &color);
  g_signal_emit_by_name(ui->window->b_color, "color-set");
}

static void rotate_by(pattern_ui_t* ui, int steps) {
  pattern_signal_t* s = current_signal(ui);
  // Positive steps turn counter-clockwise and negative ones clockwise, as the four buttons below
  // pass them.
  if (ui->blocked || !s) return;
  pattern_signal_rotate(s, steps);
  redraw_plot(ui);
}

static int fast_steps(pattern_ui_t* ui) {
  pattern_signal_t* s = current_signal(ui);
  // The fast buttons move by an eighteenth of the samples, rounded down: 360 samples give 20 steps
  // and 100 give 5. Without a signal it is 0, and rotate_by then returns early.
  return s ? pattern_signal_count(s) / 18 : 0;
}

static void pattern_ui_rotate_reset(GtkWidget* widget, pattern_ui_t* ui) {
  pattern_signal_t* s = current_signal(ui);
  if (ui->blocked || !s) return;
  pattern_signal_rotate_reset(s);
  redraw_plot(ui);
}

static void pattern_ui_rotate_peak(GtkWidget* widget, pattern_ui_t* ui) {
  pattern_signal_t* s = current_signal(ui);
  if (ui->blocked || !s) return;
  pattern_signal_rotate_0(s);
  redraw_plot(ui);
}

static void pattern_ui_rotate_ccw_fast(GtkWidget* w, pattern_ui_t* ui) {
  rotate_by(ui, fast_steps(ui));
}
static void pattern_ui_rotate_ccw(GtkWidget* w, pattern_ui_t* ui) { rotate_by(ui, 1); }
static void pattern_ui_rotate_cw(GtkWidget* w, pattern_ui_t* ui) { rotate_by(ui, -1); }
static void pattern_ui_rotate_cw_fast(GtkWidget* w, pattern_ui_t* ui) {
  rotate_by(ui, -fast_steps(ui));
}

static void pattern_ui_fill(GtkToggleButton* b, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (ui->blocked || !current) return;
  pattern_data_set_fill(current, toggled(b));
  redraw_plot(ui);
}

static void pattern_ui_rev(GtkToggleButton* b, pattern_ui_t* ui) {
  pattern_signal_t* s = current_signal(ui);
  if (ui->blocked || !s) return;
  pattern_signal_set_rev(s, toggled(b));
  redraw_plot(ui);
}

static void pattern_ui_hide(GtkToggleButton* b, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (ui->blocked || !current) return;
  // Goes through the project and not just the pattern's data, unlike fill. The list is redrawn
  // because hidden rows are struck through.
  pattern_hide(ui->pattern, current, toggled(b));
  redraw_list(ui);
  redraw_plot(ui);
}

/* Window */

static void pattern_ui_detach(GtkWidget* widget, pattern_ui_t* ui) {
  // One button serves both directions; the window functions change its tooltip to the action that
  // comes next.
  if (ui->window->detached)
    pattern_ui_window_attach(ui->window);
  else
    pattern_ui_window_detach(ui->window);
}

static void pattern_ui_about(GtkWidget* widget, pattern_ui_t* ui) {
  pattern_ui_dialog_about(ui->window->window);
}

gboolean pattern_ui_delete(GtkWidget* widget, GdkEvent* event, pattern_ui_t* ui) {
  // TRUE stops the close when the user cancels or the save fails. It also ends the emission, so
  // the handler connected after this one does not close the plot window.
  return ask_unsaved(ui) ? FALSE : TRUE;
}

static void disconnect_tree(GtkWidget* widget, gpointer ui) {
  // Finds the handlers by their data pointer, whatever their signal, and then goes down into the
  // children. gtk_container_forall also visits the internal parts of composite widgets.
  g_signal_handlers_disconnect_by_data(widget, ui);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), disconnect_tree, ui);
}

static void free_controller(pattern_ui_t* ui) {
  pattern_ui_window_t* w = ui->window;
  // The widgets go on living a little longer than the controller while they are destroyed;
  // none of them may call back into it.
  for (GtkWidget* top : {w->window, w->window_plot})
    if (top) disconnect_tree(top, ui);
  pattern_ui_window_free(w);
  delete ui;
}

static void pattern_ui_destroy(GtkWidget* widget, pattern_ui_t* ui) {
  // The project forgets the controller before it is freed, so it cannot reach it afterwards. The
  // window pointer is cleared next because pattern_ui_window_free would otherwise destroy a window
  // that is in the middle of being destroyed.
  pattern_set_ui(ui->pattern, nullptr);
  ui->window->window = nullptr;  // being destroyed now
  free_controller(ui);
  // gtk_main_quit may only be called while a main loop runs, and the window can also be destroyed
  // without one.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void pattern_ui_quit(pattern_ui_t* ui) {
  // Closes without asking about unsaved changes. Destroying the main window runs
  // pattern_ui_destroy, which frees the controller, so ui must not be used once this function has
  // returned.
  pattern_ui_window_delete(ui->window->window, nullptr, ui->window);
  gtk_widget_destroy(ui->window->window);
}

template <typename F>
static void on(GtkWidget* widget, const char* signal, F handler, pattern_ui_t* ui) {
  // The cast hides the handler's type from the compiler, so its parameters must fit the signal by
  // hand. The controller is the data of each connection made here, which is what disconnect_tree
  // looks for.
  g_signal_connect(widget, signal, G_CALLBACK(handler), ui);
}

pattern_ui_t* pattern_ui(pattern_t* p) {
  auto* ui = new pattern_ui_t{};
  ui->pattern = p;
  ui->focus_idx = -1;
  ui->rotating_idx = -1;
  ui->window = pattern_ui_window_new();
  // The project receives the controller together with the function that frees it.
  pattern_set_ui(p, ui, free_controller);
  pattern_ui_window_t* w = ui->window;

  // The order of these two is needed: the controller's handler can refuse the close, and only if
  // it does not may the second one destroy the plot window.
  on(w->window, "delete-event", pattern_ui_delete, ui);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(pattern_ui_window_delete), w);
  on(w->window, "destroy", pattern_ui_destroy, ui);
  on(w->b_new, "clicked", pattern_ui_new, ui);
  on(w->b_load, "clicked", pattern_ui_load, ui);
  on(w->b_save, "clicked", pattern_ui_save, ui);
  on(w->b_save_as, "clicked", pattern_ui_save_as, ui);
  on(w->b_render, "clicked", pattern_ui_render, ui);
  on(w->b_detach, "clicked", pattern_ui_detach, ui);
  on(w->b_about, "clicked", pattern_ui_about, ui);
  on(w->s_size, "value-changed", pattern_ui_size, ui);
  on(w->e_title, "changed", pattern_ui_title, ui);
  on(w->c_scale, "changed", pattern_ui_scale, ui);
  on(w->s_line, "value-changed", pattern_ui_line, ui);
  on(w->c_interp, "changed", pattern_ui_interp, ui);
  on(w->x_full_angle, "toggled", pattern_ui_full_angle, ui);
  on(w->x_black, "toggled", pattern_ui_black, ui);
  on(w->x_normalize, "toggled", pattern_ui_normalize, ui);
  on(w->x_legend, "toggled", pattern_ui_legend, ui);
  on(w->plot, "draw", pattern_ui_plot, ui);
  on(w->plot, "motion-notify-event", pattern_ui_plot_motion, ui);
  // Press and release share one handler, which has to tell them apart by the event's type.
  on(w->plot, "button-press-event", pattern_ui_plot_click, ui);
  on(w->plot, "button-release-event", pattern_ui_plot_click, ui);
  on(w->plot, "leave-notify-event", pattern_ui_plot_leave, ui);
  on(w->b_add, "clicked", pattern_ui_add, ui);
  on(w->b_down, "clicked", pattern_ui_down, ui);
  on(w->b_up, "clicked", pattern_ui_up, ui);
  on(w->list, "changed", pattern_ui_select, ui);
  on(w->b_export, "clicked", pattern_ui_export, ui);
  on(w->b_remove, "clicked", pattern_ui_remove, ui);
  on(w->b_clear, "clicked", pattern_ui_clear, ui);
  on(w->e_name, "changed", pattern_ui_name, ui);
  on(w->s_freq, "value-changed", pattern_ui_freq, ui);
  on(w->s_avg, "value-changed", pattern_ui_avg, ui);
  // Formatting needs nothing from the controller, so these two get no data and are not found by
  // disconnect_tree.
  g_signal_connect(w->s_freq, "output", G_CALLBACK(pattern_ui_format_zero), nullptr);
  g_signal_connect(w->s_avg, "output", G_CALLBACK(pattern_ui_format_zero), nullptr);
  on(w->b_color, "color-set", pattern_ui_color, ui);
  on(w->b_color_next, "clicked", pattern_ui_color_next, ui);
  on(w->b_rotate_reset, "clicked", pattern_ui_rotate_reset, ui);
  on(w->b_rotate_ccw_fast, "clicked", pattern_ui_rotate_ccw_fast, ui);
  on(w->b_rotate_ccw, "clicked", pattern_ui_rotate_ccw, ui);
  on(w->b_rotate_peak, "clicked", pattern_ui_rotate_peak, ui);
  on(w->b_rotate_cw, "clicked", pattern_ui_rotate_cw, ui);
  on(w->b_rotate_cw_fast, "clicked", pattern_ui_rotate_cw_fast, ui);
  on(w->x_fill, "toggled", pattern_ui_fill, ui);
  on(w->x_rev, "toggled", pattern_ui_rev, ui);
  on(w->x_hide, "toggled", pattern_ui_hide, ui);
  on(w->b_copy_figures, "clicked", pattern_ui_copy_figures, ui);

  // The row texts are made when a cell is drawn and are not stored in the model, so a changed name
  // or sample count needs no more than a redraw of the list.
  gtk_cell_layout_set_cell_data_func(GTK_CELL_LAYOUT(w->list), w->list_cell, list_cell_text, ui,
                                     nullptr);

  static const GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  for (GtkWidget* target : {w->window, w->window_plot}) {
    // With the default behaviour for everything, GTK checks the type, highlights the target and
    // finishes the drag itself; the handler has only to read the data. Both windows accept files,
    // so a drop on a detached plot works too.
    gtk_drag_dest_set(target, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
    on(target, "drag-data-received", drag_data_received, ui);
  }

  // Comes after the connections because it relies on the list's "changed" handler to make the
  // first row current. The blocked counter keeps the other handlers quiet meanwhile.
  pattern_ui_sync_full(ui);
  // Shown last, so the window appears with the project's values and size already in place. The
  // separator and the measurement line stay hidden, as they are exempt from this call.
  gtk_widget_show_all(w->window);
  return ui;
}
