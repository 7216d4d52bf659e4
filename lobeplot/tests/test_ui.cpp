// The pattern window with real widgets: usable states, list, titles, file actions,
// imports and drops, and the mouse on the plot.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialog-run.h"
#include "pattern-data.h"
#include "pattern-signal.h"
#include "pattern-ui-dialogs.h"
#include "pattern-ui-plot.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "support/display.h"
#include "support/pump.h"
#include "support/ui_script.h"

namespace {

using namespace ui_script;

// Drives the window through its handlers and widgets rather than a user, and checks the outcome in
// the model, the widgets and the files written. A fresh project, controller and temporary
// directory are made before a test runs. Tests queue the replies to coming dialogs in script, call
// a handler that runs those dialogs before it returns, then read their titles and texts from seen.
// The replies must therefore be queued before the call, and seen cleared by hand where one test
// counts dialogs twice. Plot geometry and pointer handling are tested last, with events built by
// hand.
class WindowTest : public WithDisplay<> {
 protected:
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
    ui_script::start();
    // The template must be a writable array: g_mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/lobeplot-ui-XXXXXX";
    dir = g_mkdtemp(tmpl);
    p = pattern_new();
    ui = pattern_ui(p);
    w = ui->window;
  }
  void TearDown() override {
    // TearDown runs even after SetUp has skipped the test; at that point nothing was started or
    // created, so there is nothing to undo.
    if (!have_display) return;
    pattern_free(p);  // frees the controller and its windows too
    ui_script::stop();
    g_autoptr(GDir) d = g_dir_open(dir.c_str(), 0, nullptr);
    const char* name;
    while (d && (name = g_dir_read_name(d))) g_unlink((dir + "/" + name).c_str());
    // g_rmdir removes an empty directory only, which is why the files in it are unlinked first.
    g_rmdir(dir.c_str());
  }

  // Adds a finished pattern of count samples following -20 + 10 cos(0.05 i), so values stay
  // between -30 and -10 and sample 0 is the peak: i = 0 gives -10, i = 63 (3.15 rad) about -30. A
  // count of 0 gives a finished signal without samples. The pattern is added but not selected
  // here; tests that need a current one call select. Callers use the returned pointer without
  // freeing it.
  pattern_data_t* add(const char* name, int count, int freq = 0) {
    pattern_signal_t* s = pattern_signal_new();
    for (int i = 0; i < count; i++) pattern_signal_push(s, -20.0 + 10.0 * std::cos(i * 0.05));
    pattern_signal_set_finished(s);
    pattern_data_t* d = pattern_data_new(s);
    pattern_data_set_name(d, name);
    pattern_data_set_freq(d, freq);
    GdkRGBA c = {0, 1, 0, 1};
    pattern_data_set_color(d, &c);
    pattern_add(p, d);
    return d;
  }
  // Takes the same route as a user's choice, since the combo box emits its changed signal. Row -1
  // clears the selection.
  void select(int row) { gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), row); }
  int active() { return gtk_combo_box_get_active(GTK_COMBO_BOX(w->list)); }
  int rows() {
    // A null parent makes GTK count the top-level rows.
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(pattern_get_model(p)), nullptr);
  }
  // Reads the names in model order, so a test can check contents and order in one comparison.
  std::vector<std::string> names() {
    std::vector<std::string> v;
    GtkTreeModel* m = GTK_TREE_MODEL(pattern_get_model(p));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok;
         ok = gtk_tree_model_iter_next(m, &it)) {
      pattern_data_t* d = nullptr;
      gtk_tree_model_get(m, &it, PATTERN_COLUMN_DATA, &d, -1);
      v.emplace_back(pattern_data_get_name(d));
    }
    return v;
  }
  // Gives the text the list would draw for a row: the row's attributes are applied to the cell
  // renderer, then read back from it. The renderer is shared by the rows, so it keeps the values
  // of the row applied last. For a row that does not exist the result is "(none)" and struck is
  // left as it was.
  std::string row_text(int row, bool* struck = nullptr) {
    GtkTreeModel* m = GTK_TREE_MODEL(pattern_get_model(p));
    GtkTreeIter it;
    if (!gtk_tree_model_iter_nth_child(m, &it, nullptr, row)) return "(none)";
    GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(w->list));
    gtk_cell_area_apply_attributes(area, m, &it, FALSE, FALSE);
    char* text = nullptr;
    gboolean strike = FALSE;
    g_object_get(w->list_cell, "text", &text, "strikethrough", &strike, nullptr);
    std::string s = text ? text : "";
    // g_object_get hands out a copy of the string, which the caller must free.
    g_free(text);
    if (struck) *struck = strike;
    return s;
  }
  std::string write_file(const char* name, const std::string& content) {
    std::string path = dir + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement, so the content is flushed
    // and the file closed before its path is handed to an importer.
    std::ofstream(path) << content;
    return path;
  }
  std::string path(const char* name) { return dir + "/" + name; }

  std::string dir;
  pattern_t* p = nullptr;
  pattern_ui_t* ui = nullptr;
  pattern_ui_window_t* w = nullptr;
};

// The three states differ in what stays usable: without a selection the file actions work but
// nothing acts on a row; in interactive mode it is the reverse for files and list, while the
// settings of the current pattern remain editable. The plot size is usable throughout.
TEST_F(WindowTest, UsableStates) {
  enum state { empty, selected, interactive };
  struct {
    state st;
    bool files, list_row, row_buttons, per_pattern;
  } cases[] = {
      {empty, true, true, false, false},
      {selected, true, true, true, true},
      {interactive, false, false, false, true},
  };
  for (const auto& c : cases) {
    // Start from an empty list, so a row left by the previous case cannot count as a selection.
    pattern_clear(p);
    if (c.st != empty) {
      add("a", 36);
      select(0);
    }
    if (c.st == interactive) pattern_ui_interactive(ui, true);
    // gtk_widget_is_sensitive also takes the parents into account, so a button counts as locked
    // when its container is. gtk_widget_get_sensitive would report the widget's own flag alone.
    for (GtkWidget* x : {w->b_new, w->b_load, w->b_save, w->b_save_as, w->b_render, w->b_add})
      EXPECT_EQ(gtk_widget_is_sensitive(x), c.files) << c.st;
    EXPECT_EQ(gtk_widget_is_sensitive(w->list), c.list_row) << c.st;
    for (GtkWidget* x : {w->b_down, w->b_up, w->b_export, w->b_remove, w->b_clear})
      EXPECT_EQ(gtk_widget_is_sensitive(x), c.row_buttons) << c.st;
    for (GtkWidget* x : {w->e_name, w->s_freq, w->s_avg, w->b_color, w->b_color_next,
                         w->b_rotate_reset, w->b_rotate_ccw_fast, w->b_rotate_ccw, w->b_rotate_peak,
                         w->b_rotate_cw, w->b_rotate_cw_fast, w->x_fill, w->x_rev, w->x_hide})
      EXPECT_EQ(gtk_widget_is_sensitive(x), c.per_pattern) << c.st;
    EXPECT_TRUE(gtk_widget_is_sensitive(w->s_size));
    if (c.st == interactive) pattern_ui_interactive(ui, false);
  }
}

TEST_F(WindowTest, ListTexts) {
  add("Measurement", 360);
  add("Measurement", 2000);
  // An empty name keeps its place in the text, hence the two spaces after "3." below.
  pattern_hide(p, add("", 36), true);
  EXPECT_EQ(row_text(0), "1. Measurement (360 samples) [2x]");
  EXPECT_EQ(row_text(1), "2. Measurement (2000 samples)");
  bool struck = false;
  EXPECT_EQ(row_text(2, &struck), "3.  (36 samples) [28x]");
  EXPECT_TRUE(struck);
  // Row 0 is read again after the struck row to show that the strikethrough is switched off too,
  // not just on, as both rows go through one renderer.
  row_text(0, &struck);
  EXPECT_FALSE(struck);
}

TEST_F(WindowTest, RemoveSelectsTheNextOrPreviousRow) {
  add("a", 10);
  add("b", 10);
  add("c", 10);
  struct {
    int select_row;
    std::vector<std::string> left;
    // Removing row 1 of a, b, c leaves c selected at row 1, the next one. Removing c, now the
    // last, falls back to row 0. Removing a empties the list and gives -1.
    int active;
  } steps[] = {{1, {"a", "c"}, 1}, {1, {"a"}, 0}, {0, {}, -1}};
  for (const auto& s : steps) {
    select(s.select_row);
    script = {answer(GTK_RESPONSE_YES)};
    pattern_ui_remove(nullptr, ui);
    EXPECT_EQ(names(), s.left);
    EXPECT_EQ(active(), s.active);
    EXPECT_EQ(pattern_get_current(p) != nullptr, s.active != -1);
    // The focus is a sample index, which would mean nothing for the pattern selected next, so
    // removal has to drop it.
    EXPECT_EQ(ui->focus_idx, -1);
  }
  EXPECT_EQ(seen.back().title, "Remove pattern data");
  EXPECT_EQ(seen.back().text, "Do you really want to remove current pattern data?");
  EXPECT_FALSE(gtk_widget_is_sensitive(w->b_remove));
}

TEST_F(WindowTest, RemoveAnsweredNoKeepsTheRow) {
  add("a", 10);
  select(0);
  script = {answer(GTK_RESPONSE_NO)};
  pattern_ui_remove(nullptr, ui);
  EXPECT_EQ(rows(), 1);
  // Assigning a new queue replaces the old one, so no answer is carried over from the removal
  // above.
  script = {answer(GTK_RESPONSE_YES)};
  pattern_ui_clear(nullptr, ui);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(seen.back().title, "Remove all pattern data");
}

// The title takes the file name without its directory, then loses a .gz ending and a .lobp ending
// in either letter case: "/d/X.LOBP.GZ" gives "X". Other endings stay, as in "x.json", and a null
// name leaves out the brackets altogether.
TEST_F(WindowTest, Titles) {
  struct {
    const char* filename;
    const char* main_title;
    const char* plot_title;
  } cases[] = {
      {"/home/u/x.lobp.gz", "Antenna pattern [x]", "Plot [x]"},
      {"x.lobp", "Antenna pattern [x]", "Plot [x]"},
      {"/d/X.LOBP.GZ", "Antenna pattern [X]", "Plot [X]"},
      {"x.json", "Antenna pattern [x.json]", "Plot [x.json]"},
      {"x.gz", "Antenna pattern [x]", "Plot [x]"},
      {nullptr, "Antenna pattern", "Plot"},
  };
  for (const auto& c : cases) {
    pattern_ui_window_set_title(w, c.filename);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->window)), c.main_title);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->window_plot)), c.plot_title);
  }
}

TEST_F(WindowTest, FreqAndAvgShowEmptyAtZero) {
  pattern_data_t* d = add("a", 36, 0);
  add("b", 36, 94100);
  // The zero is set explicitly for the first pattern; the second one shows that a new signal has
  // no averaging either.
  pattern_signal_set_avg(pattern_data_get_signal(d), 0);
  struct {
    int row;
    const char* freq;
    const char* avg;
  } cases[] = {{0, "", ""}, {1, "94100", ""}};
  for (const auto& c : cases) {
    select(c.row);
    // Lets pending events run, so the texts are read after the selection has settled.
    pump();
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w->s_freq)), c.freq);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w->s_avg)), c.avg);
  }
  // The loop ended on row 1, so this edit goes to the second pattern. A nonzero value must appear
  // as text again after the empty display.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->s_avg), 3);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w->s_avg)), "3");
  EXPECT_EQ(pattern_signal_get_avg(pattern_data_get_signal(pattern_get_current(p))), 3);
}

TEST_F(WindowTest, EditsReachTheSelectedPattern) {
  pattern_data_t* d = add("a", 36);
  select(0);
  gtk_entry_set_text(GTK_ENTRY(w->e_name), "north");
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->s_freq), 94100);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_fill), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_rev), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_hide), TRUE);
  EXPECT_STREQ(pattern_data_get_name(d), "north");
  EXPECT_EQ(pattern_data_get_freq(d), 94100);
  EXPECT_TRUE(pattern_data_get_fill(d));
  EXPECT_TRUE(pattern_signal_get_rev(pattern_data_get_signal(d)));
  EXPECT_TRUE(pattern_data_get_hide(d));
  EXPECT_EQ(pattern_get_visible_count(p), 0);
  // Fast rotation is 20 degrees; mirrored, a counter-clockwise step lowers the offset.
  gtk_button_clicked(GTK_BUTTON(w->b_rotate_ccw_fast));
  // 36 samples over the full circle are 10 degrees each, so 20 degrees are 2 samples. The negative
  // sign comes from the reversal switched on above.
  EXPECT_EQ(pattern_signal_get_rotate(pattern_data_get_signal(d)), -2);
  gtk_button_clicked(GTK_BUTTON(w->b_rotate_reset));
  EXPECT_EQ(pattern_signal_get_rotate(pattern_data_get_signal(d)), 0);
  // Writing a selection into the widgets changes nothing in the model.
  pattern_unchanged(p);
  // The combo box emits nothing when the active row is set again, so the selection is cleared
  // first to make the next call really refill the widgets.
  select(-1);
  select(0);
  EXPECT_FALSE(pattern_changed(p));
}

TEST_F(WindowTest, PlotSettings) {
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->s_size), 500);
  int width = 0, height = 0;
  gtk_widget_get_size_request(w->plot, &width, &height);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 500);
  EXPECT_EQ(pattern_get_size(p), 500);
  // A loaded size reaches the drawing area through the same spin button.
  pattern_set_size(p, 800);
  // pattern_set_size changes the model alone; this call carries the value over to the widgets.
  pattern_ui_sync_full(ui);
  gtk_widget_get_size_request(w->plot, &width, &height);
  EXPECT_EQ(width, 800);
  struct {
    int item, scale;
  } scales[] = {{0, 0}, {1, -20}, {3, -40}, {5, -60}};
  for (const auto& s : scales) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->c_scale), s.item);
    EXPECT_EQ(pattern_get_scale(p), s.scale);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->c_interp), 2);
  EXPECT_EQ(pattern_get_interp(p), PATTERN_INTERP_AKIMA_CLAMPED);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_full_angle), FALSE);
  EXPECT_FALSE(pattern_get_full_angle(p));
}

TEST_F(WindowTest, DroppedFilesAreImportedInReverseOrder) {
  std::vector<std::string> uris;
  for (const char* n : {"a", "b", "c"}) {
    // The second line, where a name would stand, is empty, so the pattern is named after its file.
    // That is what lets the order be checked by the names a, b and c.
    std::string f = write_file(n, "94100\n\n-10.0\n-12.0\n-15.0\n");
    char* uri = g_filename_to_uri(f.c_str(), nullptr, nullptr);
    uris.emplace_back(uri);
    g_free(uri);
  }
  // The pointers are taken only after uris is complete, because a growing vector may move its
  // strings. The list must end with a null, the usual form of a GLib string array.
  std::vector<char*> list;
  list.reserve(uris.size());
  for (auto& u : uris) list.push_back(u.data());
  list.push_back(nullptr);
  pattern_ui_drop_uris(ui, list.data());
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "b", "a"}));
  // Files are imported c, b, a and the last import becomes current, so the file dropped first ends
  // up selected in row 2.
  EXPECT_EQ(active(), 2);
  EXPECT_STREQ(pattern_data_get_name(pattern_get_current(p)), "a");
  // In interactive mode drops are ignored without a word.
  pattern_ui_interactive(ui, true);
  pattern_ui_drop_uris(ui, list.data());
  EXPECT_EQ(rows(), 3);
  // Nothing clears seen in this test, so this covers the successful drop as well as the ignored
  // one.
  EXPECT_TRUE(seen.empty());
}

// Three of the five files are good. A bad one gives its own message and the import goes on: the
// good file after the header-only one still arrives, and the messages come in file order.
TEST_F(WindowTest, ImportsTheRealPatternFiles) {
  const std::string d = TEST_DATA_DIR "/patterns/";
  GSList* files = nullptr;
  for (const char* n : {"generic_antenna.ant", "sinclair_SV460-SF2SNM_0890.msi",
                        "freq_range_header_only.msi", "anonymous_crlf.msi", "missing.ant"})
    files = g_slist_append(files, g_strdup((d + n).c_str()));
  pattern_ui_read(ui, files);
  // The list and its strings still belong to the caller after the import.
  g_slist_free_full(files, g_free);
  EXPECT_EQ(names(), (std::vector<std::string>{"generic_antenna.ant",
                                               "Sinclair Technologies Inc. SV460-SF2SNM_0890",
                                               "Anonymous-12345"}));
  // The selection is the last file that was imported, not the last one asked for.
  EXPECT_EQ(active(), 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, "Antenna pattern");
  EXPECT_EQ(seen[0].text, "Invalid file format:\n" + d + "freq_range_header_only.msi");
  EXPECT_EQ(seen[1].text, "Unable to open the file:\n" + d + "missing.ant");
  EXPECT_EQ(pattern_data_get_freq(pattern_get_current(p)), 2450000);
}

TEST_F(WindowTest, ImportedNameBecomesUtf8) {
  // Byte d8 followed by "s" is not valid UTF-8, so it is replaced by U+FFFD, the bytes ef bf bd
  // expected below, and the rest of the name survives. The hex escape ends before "s" because that
  // is no hex digit.
  std::string f = write_file("latin1.tuvexp", "94100\nAntenne \xd8st\n-1.0\n-2.0\n-3.0\n");
  GSList* files = g_slist_append(nullptr, g_strdup(f.c_str()));
  pattern_ui_read(ui, files);
  g_slist_free_full(files, g_free);
  ASSERT_EQ(rows(), 1);
  const char* name = pattern_data_get_name(pattern_get_current(p));
  EXPECT_TRUE(g_utf8_validate(name, -1, nullptr));
  EXPECT_EQ(std::string(name), "Antenne \xef\xbf\xbdst");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w->e_name)), name);
}

TEST_F(WindowTest, SaveAsNewLoadRoundTrip) {
  add("north", 360, 94100);
  add("south", 36, 94100);
  pattern_set_title(p, "Roof");
  // The name is given without an ending; the handler must add .lobp.gz itself.
  script = {save_as(dir, "proj")};
  pattern_ui_save_as(nullptr, ui);
  std::string file = path("proj.lobp.gz");
  ASSERT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_STREQ(pattern_get_filename(p), file.c_str());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->window)), "Antenna pattern [proj]");
  EXPECT_FALSE(pattern_changed(p));

  // Changed after the save on purpose: it makes New ask about unsaved changes, and it makes the
  // size restored by the load distinguishable from the current one.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->s_size), 700);
  script = {answer(GTK_RESPONSE_NO)};  // discard the size change
  pattern_ui_new(nullptr, ui);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(pattern_get_size(p), 700);  // New keeps the plot size
  EXPECT_STREQ(pattern_get_title(p), "");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->window)), "Antenna pattern");

  script = {open_file(file)};
  pattern_ui_load(nullptr, ui);
  EXPECT_EQ(names(), (std::vector<std::string>{"north", "south"}));
  EXPECT_EQ(active(), 0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w->e_title)), "Roof");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w->e_name)), "north");
  // The project was saved before the size went to 700, so loading brings back 600.
  EXPECT_EQ(pattern_get_size(p), 600);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->window_plot)), "Plot [proj]");
  EXPECT_FALSE(pattern_changed(p));
}

TEST_F(WindowTest, LoadErrorIsShown) {
  // Well-formed JSON, but with nothing except a size, so the refusal comes from checking the
  // content and not from the parser.
  std::string bad = write_file("bad.lobp", "{\"size\": 500}");
  script = {open_file(bad)};
  pattern_ui_load(nullptr, ui);
  // The file chooser is recorded as well: it is seen[0], and the error follows as seen[1].
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].title, "Error");
  EXPECT_EQ(seen[1].text, "Invalid file format");
  EXPECT_EQ(rows(), 0);
}

TEST_F(WindowTest, FailedSaveKeepsTheProjectChanged) {
  add("a", 36);
  // No files can be created in /proc, even by root, so the save fails whatever user runs the test.
  // With a file name already set, no chooser opens and the error is the single dialog.
  pattern_set_filename(p, "/proc/lobeplot-test/x.lobp");
  pattern_ui_save(nullptr, ui);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Unable to save the file.");
  EXPECT_TRUE(pattern_changed(p));

  // Save as takes the chosen name even when writing fails.
  seen.clear();
  script = {save_as("/proc", "x")};
  pattern_ui_save_as(nullptr, ui);
  EXPECT_STREQ(pattern_get_filename(p), "/proc/x.lobp.gz");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->window)), "Antenna pattern [x]");
  EXPECT_EQ(seen.back().text, "Unable to save the file.");
  EXPECT_TRUE(pattern_changed(p));

  // A save that works marks it saved.
  pattern_set_filename(p, path("ok.lobp").c_str());
  pattern_ui_save(nullptr, ui);
  EXPECT_FALSE(pattern_changed(p));
}

// The handler follows the GTK delete-event convention: TRUE keeps the window, FALSE lets it be
// destroyed. Called directly, it destroys nothing on FALSE, so one window serves all the cases.
TEST_F(WindowTest, CloseAsksAboutUnsavedChanges) {
  struct {
    std::vector<std::function<int(GtkDialog*)>> answers;
    bool stays_open;
  } cases[] = {
      {{answer(GTK_RESPONSE_CANCEL)}, true},
      {{answer(GTK_RESPONSE_DELETE_EVENT)}, true},
      {{answer(GTK_RESPONSE_YES), answer(GTK_RESPONSE_CANCEL)}, true},  // save chooser cancelled
      {{answer(GTK_RESPONSE_NO)}, false},
  };
  add("a", 36);
  for (const auto& c : cases) {
    script.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(pattern_ui_delete(w->window, nullptr, ui), c.stays_open);
    // An answer left in the queue would mean that an expected question was not asked.
    EXPECT_TRUE(script.empty());
  }
  pattern_unchanged(p);
  seen.clear();
  // With the project marked unchanged, the window may close without a question.
  EXPECT_FALSE(pattern_ui_delete(w->window, nullptr, ui));
  EXPECT_TRUE(seen.empty());
}

// The buttons for these actions are locked in interactive mode, but the handlers are called
// directly here, so this checks the refusal inside them. It comes after the action's own dialog,
// as the last one seen.
TEST_F(WindowTest, InteractiveModeRefusesListChanges) {
  add("Measurement", 10);
  pattern_ui_interactive(ui, true);
  // Nothing was selected before; entering interactive mode selects the row itself.
  EXPECT_EQ(active(), 0);
  const std::string refusal = "Unable to continue operation during active interactive console mode";
  const std::string import = write_file("a.tuvexp", "94100\na\n-10.0\n-12.0\n-15.0\n");
  struct {
    std::function<void()> action;
    std::vector<std::function<int(GtkDialog*)>> answers;
  } cases[] = {
      {[&] { pattern_ui_add(nullptr, ui); }, {open_file(import)}},
      {[&] { pattern_ui_remove(nullptr, ui); }, {answer(GTK_RESPONSE_YES)}},
      {[&] { pattern_ui_clear(nullptr, ui); }, {answer(GTK_RESPONSE_YES)}},
      {[&] { pattern_ui_new(nullptr, ui); }, {answer(GTK_RESPONSE_NO)}},
  };
  for (const auto& c : cases) {
    seen.clear();
    script.assign(c.answers.begin(), c.answers.end());
    // Answers the refusal message that follows the action's own dialog.
    script.push_back(answer(GTK_RESPONSE_CLOSE));
    c.action();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().title, "Antenna pattern");
    EXPECT_EQ(seen.back().text, refusal);
    EXPECT_EQ(rows(), 1);
  }
}

// The import chooser runs its own loop, in which the control stream can start a measurement:
// the files chosen then must not join the list, nor take the selection from the measurement.
TEST_F(WindowTest, MeasurementStartedDuringImportRefusesTheFiles) {
  add("Measurement", 10);
  const std::string import = write_file("a.tuvexp", "94100\na\n-10.0\n-12.0\n-15.0\n");
  step_t choose = open_file(import);
  // Interactive mode starts inside the chooser's turn, before the file is picked. A check made
  // before the chooser opened would have passed, so the handler has to look again once it returns.
  script = {[&](GtkDialog* d) {
              pattern_ui_interactive(ui, true);
              return choose(d);
            },
            answer(GTK_RESPONSE_CLOSE)};
  pattern_ui_add(nullptr, ui);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, "Unable to continue operation during active interactive console mode");
  EXPECT_EQ(names(), (std::vector<std::string>{"Measurement"}));
  EXPECT_EQ(active(), 0);
}

// The same when the measurement starts while an import error is shown: the files left are
// not imported and the measurement keeps the selection.
TEST_F(WindowTest, MeasurementStartedDuringImportErrorStopsTheImport) {
  add("Measurement", 10);
  GSList* files = g_slist_append(nullptr, g_strdup(path("missing.tuvexp").c_str()));
  // A readable file behind the missing one: without the stop it would be imported and show up as
  // "b".
  files = g_slist_append(files, g_strdup(write_file("b.tuvexp", "0\nb\n-1.0\n-2.0\n").c_str()));
  script = {[&](GtkDialog*) {
    pattern_ui_interactive(ui, true);
    return GTK_RESPONSE_CLOSE;
  }};
  pattern_ui_read(ui, files);
  g_slist_free_full(files, g_free);
  EXPECT_EQ(names(), (std::vector<std::string>{"Measurement"}));
  EXPECT_EQ(active(), 0);
  // The end of the import must not unlock what interactive mode has locked meanwhile.
  EXPECT_FALSE(gtk_widget_get_sensitive(w->b_load));
}

// A quit asked while the first of two import errors is shown (a signal, as the program
// handles it): the import ends there, the second error is not shown, and the window with its
// controller goes only once the message's loop is left.
TEST_F(WindowTest, QuitDuringImportErrorEndsTheImportBeforeTheWindow) {
  GSList* files = g_slist_append(nullptr, g_strdup(path("missing-1.tuvexp").c_str()));
  files = g_slist_append(files, g_strdup(path("missing-2.tuvexp").c_str()));
  script = {[&](GtkDialog*) {
    // The callback has no captures, since it is passed together with a plain data pointer; the
    // project travels as that pointer. It asks for the controller when it runs, because that may
    // be gone by then.
    dialog_run_quit(
        [](gpointer data) {
          auto* project = static_cast<pattern_t*>(data);
          if (pattern_get_ui(project)) pattern_ui_quit(pattern_get_ui(project));
        },
        p);
    return GTK_RESPONSE_CLOSE;
  }};
  pattern_ui_read(ui, files);
  g_slist_free_full(files, g_free);
  EXPECT_EQ(1u, seen.size());
  // pattern_ui_read has just returned and was using the controller up to then, so the quit must
  // still be pending here.
  EXPECT_EQ(ui, pattern_get_ui(p)) << "the controller went under its caller";
  // The quit is carried out from the event loop, so events are pumped until the controller is
  // gone, for at most 5 seconds.
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (pattern_get_ui(p) && g_get_monotonic_time() < end) {
    pump();
    g_usleep(1000);
  }
  // The fixture's ui and w no longer point to live objects from here on; the project itself stays
  // valid and is freed in TearDown.
  EXPECT_EQ(nullptr, pattern_get_ui(p)) << "the window stayed";
  // The quit state lies outside the fixture, so it is reset by hand for the tests that follow in
  // this process.
  dialog_run_reset();
}

// And when it starts while a load error is shown: the window stays in interactive mode.
TEST_F(WindowTest, MeasurementStartedDuringLoadErrorKeepsTheListLocked) {
  std::string bad = write_file("bad.lobp", "{\"size\": 500}");
  script = {open_file(bad), [&](GtkDialog*) {
              // The measurement starts with no samples yet, and must be selected all the same.
              add("Measurement", 0);
              pattern_ui_interactive(ui, true);
              return GTK_RESPONSE_CLOSE;
            }};
  pattern_ui_load(nullptr, ui);
  EXPECT_EQ(active(), 0);
  for (GtkWidget* x : {w->b_new, w->b_load, w->b_add, w->box_list})
    EXPECT_FALSE(gtk_widget_get_sensitive(x));
  EXPECT_TRUE(gtk_widget_get_sensitive(w->e_name));
}

TEST_F(WindowTest, ExportNeedsSamples) {
  add("empty", 0);
  select(0);
  pattern_ui_export(nullptr, ui);
  // One dialog means the refusal came before any file chooser was opened.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "No signal samples available.");
  pattern_clear(p);
  add("full", 36);
  select(0);
  seen.clear();
  script = {save_as(dir, "out")};
  pattern_ui_export(nullptr, ui);
  EXPECT_TRUE(g_file_test(path("out.tuvexp").c_str(), G_FILE_TEST_IS_REGULAR));
}

TEST_F(WindowTest, RenderWritesTheImage) {
  add("a", 36, 94100);
  script = {save_as(dir, "plot")};
  // No row was selected: rendering draws the plot as a whole and needs no current pattern.
  pattern_ui_render(nullptr, ui);
  EXPECT_TRUE(g_file_test(path("plot.png").c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_TRUE(seen.size() == 1);
}

TEST_F(WindowTest, DetachAndAttach) {
  gtk_button_clicked(GTK_BUTTON(w->b_detach));
  EXPECT_EQ(gtk_widget_get_parent(w->plot), w->window_plot);
  EXPECT_TRUE(gtk_widget_get_visible(w->window_plot));
  EXPECT_TRUE(gtk_widget_get_visible(w->separator));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(w->b_detach), "Attach");
  EXPECT_EQ(pattern_ui_get_plot_window(ui), w->window_plot);
  // Closing the plot window puts the plot back and keeps the window.
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  // gdk_event_free releases the event's window, so the event needs a reference of its own; without
  // it the plot window's GdkWindow would lose one it still relies on.
  ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->window_plot)));
  // Dispatches the event as GTK's main loop would, so the connected delete handler is what gets
  // tested.
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  EXPECT_EQ(gtk_widget_get_parent(w->plot), w->box_plot);
  EXPECT_FALSE(gtk_widget_get_visible(w->window_plot));
  EXPECT_FALSE(gtk_widget_get_visible(w->separator));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(w->b_detach), "Detach");
  EXPECT_EQ(pattern_ui_get_plot_window(ui), w->window);
}

// On a plot of 600 the centre is (300, 300), and angles run clockwise from straight up. With 360
// samples one sample is one degree: (301, 280) is 1 right and 20 up, atan(1/20) = 2.86 degrees,
// which rounds to 3.
TEST(PlotPointer, AngleToSample) {
  struct {
    double x, y;
    int sample;
  } cases[] = {
      {300, 100, 0},   {500, 300, 90},  {300, 500, 180},
      {100, 300, 270}, {299.9, 100, 0},  // just left of straight up rounds to 360, which is 0
      {300.9, 100, 0}, {301, 280, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pattern_ui_plot_sample(pattern_ui_plot_angle(600, c.x, c.y), 360), c.sample)
        << c.x << "," << c.y;
  // R is 300 - 38.4 = 261.6. The two points lie 262.7 and 262.9 from the centre, so they pin the
  // edge of the sensitive area to just over one pixel outside the circle.
  double R = 300 - 600 / 15.625;
  EXPECT_TRUE(pattern_ui_plot_on_plot(600, 300, 300 - R - 1.1));
  EXPECT_FALSE(pattern_ui_plot_on_plot(600, 300, 300 - R - 1.3));
}

// The remaining fields are zero, including the window. The event lives on the stack and must not
// go to gdk_event_free.
GdkEventMotion motion_at(double x, double y) {
  GdkEventMotion e{};
  e.type = GDK_MOTION_NOTIFY;
  e.x = x;
  e.y = y;
  return e;
}

GdkEventButton button_at(GdkEventType type, guint button, double x, double y) {
  GdkEventButton e{};
  e.type = type;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

TEST_F(WindowTest, PointerFocusAndDragRotation) {
  pattern_data_t* d = add("a", 360);
  select(0);
  pattern_signal_t* s = pattern_data_get_signal(d);
  auto move = [&](double x, double y) {
    GdkEventMotion e = motion_at(x, y);
    return pattern_ui_plot_motion(w->plot, &e, ui);
  };
  EXPECT_TRUE(move(300, 100));
  EXPECT_EQ(ui->focus_idx, 0);
  // 295 from the centre, past the edge at about 262.
  EXPECT_TRUE(move(300, 5));  // beyond the circle
  EXPECT_EQ(ui->focus_idx, -1);

  move(300, 100);
  GdkEventButton press = button_at(GDK_BUTTON_PRESS, 1, 300, 100);
  EXPECT_FALSE(pattern_ui_plot_click(w->plot, &press, ui));
  // The value is the sample under the pointer when the button went down, here 0 for straight up,
  // and -1 while no drag is on.
  EXPECT_EQ(ui->rotating_idx, 0);
  // Ten samples clockwise turn the curve ten samples clockwise, also off the plot.
  double a = 10 * M_PI / 180;
  // At radius 200 and 10 degrees the pointer is over sample 10. The offset is the grabbed sample
  // less the one pointed at, 0 - 10 = -10.
  move(300 + 200 * std::sin(a), 300 - 200 * std::cos(a));
  EXPECT_EQ(pattern_signal_get_rotate(s), -10);
  // Radius 290 is outside the circle: the drag goes on by angle alone, while the focus is dropped.
  move(300 + 290 * std::sin(2 * a), 300 - 290 * std::cos(2 * a));
  EXPECT_EQ(pattern_signal_get_rotate(s), -20);
  EXPECT_EQ(ui->focus_idx, -1);
  GdkEventButton release = button_at(GDK_BUTTON_RELEASE, 1, 300, 100);
  pattern_ui_plot_click(w->plot, &release, ui);
  EXPECT_EQ(ui->rotating_idx, -1);
  move(300, 100);
  EXPECT_EQ(pattern_signal_get_rotate(s), -20);

  // A hidden pattern cannot be pointed at or turned.
  pattern_hide(p, d, true);
  // Cleared by hand, so that a focus left by the earlier moves cannot be mistaken for one set on
  // the hidden pattern.
  ui->focus_idx = -1;
  move(500, 300);
  EXPECT_EQ(ui->focus_idx, -1);
  pattern_ui_plot_click(w->plot, &press, ui);
  EXPECT_EQ(ui->rotating_idx, -1);
}

TEST_F(WindowTest, LeaveEndsTheDrag) {
  add("a", 360);
  select(0);
  GdkEventMotion m = motion_at(300, 100);
  pattern_ui_plot_motion(w->plot, &m, ui);
  GdkEventButton press = button_at(GDK_BUTTON_PRESS, 1, 300, 100);
  pattern_ui_plot_click(w->plot, &press, ui);
  // Without a running drag the checks after the leave event would hold trivially.
  ASSERT_EQ(ui->rotating_idx, 0);
  GdkEventCrossing leave{};
  leave.type = GDK_LEAVE_NOTIFY;
  EXPECT_TRUE(pattern_ui_plot_leave(w->plot, &leave, ui));
  EXPECT_EQ(ui->rotating_idx, -1);
  EXPECT_EQ(ui->focus_idx, -1);
}

TEST_F(WindowTest, RightClickShowsTheReadOut) {
  add("a", 360);
  select(0);
  GdkEventButton press = button_at(GDK_BUTTON_PRESS, 3, 400, 200);  // 45 degrees
  pattern_ui_plot_click(w->plot, &press, ui);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Interpolation");
  // rfind with position 0 tests for a prefix. The click is 100 right and 100 up from the centre,
  // hence 45 degrees; the interpolated values after it are not compared.
  EXPECT_EQ(seen[0].text.rfind("<big>Angle: 45.00°</big>\n\n", 0), 0u) << seen[0].text;
  // A double press is no new press.
  GdkEventButton twice = button_at(GDK_2BUTTON_PRESS, 3, 400, 200);
  pattern_ui_plot_click(w->plot, &twice, ui);
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
