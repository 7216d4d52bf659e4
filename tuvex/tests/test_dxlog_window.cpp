// The DX log window over a small log: sorting, search, periods, tuning by
// double click, removal after the question, notes and the CSV export.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf.h"
#include "dxlog-view.h"
#include "dxlog-window.h"
#include "dxlog.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"
#include "ui.h"

namespace {

// Fills a log with four stations, one heard two days ago and three now, and works the DX log
// window over it. The feeding goes through the log's own calls under a false clock; then the real
// clock returns and the log is synced before a test opens the window. Actions go through the
// widgets or the window's functions, and the result is read from the listed cells, the database,
// the exported file or the commands sent. The answer to a question is a global that a test sets
// beforehand.
gint64 fake_now;
gint64 now_fake() { return fake_now; }

class DxLogWindow : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Returning here does not end the test, so the test bodies check have_window again.
    if (!have_window) return;
    dir = make_temp_dir("tuvex-dxlog-window-XXXXXX");
    ASSERT_FALSE(dir.empty());
    dxlog_open((dir + "/dxlog.sqlite3").c_str());
    // Two days ago, then now.
    fake_now = g_get_real_time() - 2LL * 86400 * G_USEC_PER_SEC;
    dxlog_now_us = now_fake;
    hear(104200, 0x6A05, "SIM JAZZ", 48);
    // The visit has to end while the clock still says two days ago, or the station could count as
    // heard today.
    dxlog_tune(0);  // tuned away then
    fake_now = g_get_real_time();
    hear(87500, 0x6A01, "SIM ONE ", 62);
    hear(93400, 0x6A03, "CLASSIC ", 70);
    hear(101100, 0x6A04, "SIM ROCK", 55);
    dxlog_tune(0);
    // The window compares with the present, so the real clock is back before it is opened.
    dxlog_now_us = g_get_real_time;
    ASSERT_TRUE(dxlog_sync());
    ui_test_pump();
  }

  void TearDown() override {
    // The window shows the log, so it is closed, and pending events are run, before the log itself
    // is closed.
    dxlog_window_close();
    ui_test_pump();
    UiTest::TearDown();
    dxlog_close();
    remove_tree(dir);
  }

  static void hear(int freq, int pi, const char* ps, float level) {
    dxlog_tune(freq);
    dxlog_pi(pi, 0);
    dxlog_pi(pi, 0);
    dxlog_ps(ps, true);
    dxlog_level(level);
  }

  static std::vector<std::string> column(int c) {
    std::vector<std::string> v;
    v.reserve(dxlog_window_rows());
    // Goes by listed position, so the result reflects the current sort, search and period.
    for (int i = 0; i < dxlog_window_rows(); i++) v.push_back(dxlog_window_cell(i, c));
    return v;
  }

  static void search(const char* text) {
    gtk_entry_set_text(GTK_ENTRY(dxlog_window.e_search), text);
    // A GtkSearchEntry sends this signal with a delay after typing; sending it by hand applies the
    // search at once.
    g_signal_emit_by_name(dxlog_window.e_search, "search-changed");
  }

  std::string dir;
};

TEST_F(DxLogWindow, TheToolbarButtonAndTheKeyOpenIt) {
  if (!have_window) return;
  gtk_button_clicked(GTK_BUTTON(ui.b_dxlog));
  ASSERT_TRUE(dxlog_window_is_open());
  EXPECT_EQ(dxlog_window_rows(), 4);
  EXPECT_EQ(text_of(dxlog_window.l_count), "4 of 4 stations");
  // The key works as a toggle in either case: 'l' closes the open window, 'L' opens it again. A
  // key it has no use for returns false.
  EXPECT_TRUE(dxlog_window_key('l'));
  EXPECT_FALSE(dxlog_window_is_open());
  EXPECT_TRUE(dxlog_window_key('L'));
  EXPECT_TRUE(dxlog_window_is_open());
  EXPECT_FALSE(dxlog_window_key('D'));
}

// The window's keys act on the list; typed into the search field or a note they are text.
TEST_F(DxLogWindow, KeysTypedIntoTheSearchFieldOrANoteAreText) {
  if (!have_window) return;
  dxlog_window_open();
  ui_test_pump();
  auto press = [](guint keyval) {
    // The event goes to the window, not to the focused entry, so the window's own handler has to
    // decide whether it is text or a command.
    GdkEvent* e = ui_test_key_event(dxlog_window.window, GDK_KEY_PRESS, keyval);
    gtk_widget_event(dxlog_window.window, e);
    gdk_event_free(e);
  };
  gtk_widget_grab_focus(dxlog_window.e_search);
  press(GDK_KEY_l);
  ASSERT_TRUE(dxlog_window_is_open());
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(dxlog_window.e_search)), "l");
  gtk_entry_set_text(GTK_ENTRY(dxlog_window.e_search), "");

  // So are they in a note being edited.
  GtkTreePath* note = gtk_tree_path_new_from_indices(1, -1);
  // The last argument, TRUE, starts editing the cell. The loop has to run before the editor is the
  // focus widget.
  gtk_tree_view_set_cursor(
      GTK_TREE_VIEW(dxlog_window.view), note,
      gtk_tree_view_get_column(GTK_TREE_VIEW(dxlog_window.view), DXLOG_COL_NOTE), TRUE);
  gtk_tree_path_free(note);
  ui_test_pump();
  press(GDK_KEY_l);
  press(GDK_KEY_Delete);
  ASSERT_TRUE(dxlog_window_is_open()) << "a key typed into a note closed the window";
  GtkWidget* editor = gtk_window_get_focus(GTK_WINDOW(dxlog_window.window));
  ASSERT_TRUE(editor && GTK_IS_ENTRY(editor));
  // Delete at the end of the text removes nothing, so the "l" remains.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(editor)), "l");
  press(GDK_KEY_Escape);  // ends the edit, not the window
  ui_test_pump();
  ASSERT_TRUE(dxlog_window_is_open());

  gtk_widget_grab_focus(dxlog_window.view);
  GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(dxlog_window.view)),
                                 path);
  gtk_tree_path_free(path);
  // With "no" as the answer, Delete on the list asks its question but leaves the row.
  ui_test_answer = false;
  ui_test_questions().clear();
  press(GDK_KEY_Delete);
  EXPECT_EQ(ui_test_questions().size(), 1u);
  press(GDK_KEY_l);
  EXPECT_FALSE(dxlog_window_is_open());
}

TEST_F(DxLogWindow, EveryColumnSortsBothWays) {
  if (!have_window) return;
  dxlog_window_open();
  const struct {
    int column;
    std::vector<std::string> pis;  // ascending
  } cases[] = {
      {DXLOG_COL_FREQ, {"6A01", "6A03", "6A04", "6A05"}},
      {DXLOG_COL_PI, {"6A01", "6A03", "6A04", "6A05"}},
      {DXLOG_COL_PS, {"6A03", "6A05", "6A01", "6A04"}},
      {DXLOG_COL_LEVEL, {"6A05", "6A04", "6A01", "6A03"}},
      {DXLOG_COL_FIRST, {"6A05", "6A01", "6A03", "6A04"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    dxlog_window_sort(c.column);
    // The list is already sorted by frequency, so the first call turns it to descending and this
    // one back. A column not yet in use starts ascending on its first call.
    if (c.column == DXLOG_COL_FREQ) dxlog_window_sort(c.column);  // it starts ascending
    EXPECT_EQ(column(DXLOG_COL_PI), c.pis);
    dxlog_window_sort(c.column);
    EXPECT_EQ(column(DXLOG_COL_PI), std::vector<std::string>(c.pis.rbegin(), c.pis.rend()));
  }
}

TEST_F(DxLogWindow, SearchLooksAtFrequencyPiAndPs) {
  if (!have_window) return;
  dxlog_window_open();
  const struct {
    const char* text;
    std::vector<std::string> freqs;
  } cases[] = {
      {"93.4", {"93.400"}},
      {"104200", {"104.200"}},
      {"6a04", {"101.100"}},
      {"sim", {"87.500", "101.100", "104.200"}},
      {"ROCK", {"101.100"}},
      {"nothing", {}},
      {"", {"87.500", "93.400", "101.100", "104.200"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    search(c.text);
    EXPECT_EQ(column(DXLOG_COL_FREQ), c.freqs);
  }
}

TEST_F(DxLogWindow, PeriodsLeaveOutWhatWasHeardBefore) {
  if (!have_window) return;
  dxlog_window_open();
  const struct {
    dxlog_period period;
    // The old station was written by this very process but heard two days ago, so "session" goes
    // by the time heard and leaves it out.
    int rows;
  } cases[] = {{dxlog_period::all, 4}, {dxlog_period::today, 3}, {dxlog_period::session, 3}};
  for (const auto& c : cases) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(dxlog_window.c_period), (int)c.period);
    EXPECT_EQ(dxlog_window_rows(), c.rows) << (int)c.period;
  }
}

TEST_F(DxLogWindow, ADoubleClickTunes) {
  if (!have_window) return;
  // Connected first, so that tuning leads to a command that can be checked. Row 1 in frequency
  // order is 93.400.
  ui_test_connect();
  dxlog_window_open();
  GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
  gtk_tree_view_row_activated(GTK_TREE_VIEW(dxlog_window.view), path,
                              gtk_tree_view_get_column(GTK_TREE_VIEW(dxlog_window.view), 0));
  gtk_tree_path_free(path);
  EXPECT_EQ(ui_test_commands(), std::vector<std::string>{"T93400"});
}

TEST_F(DxLogWindow, DeleteRemovesOnlyAfterYes) {
  if (!have_window) return;
  dxlog_window_open();
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(dxlog_window.view));
  GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_selection_select_path(sel, path);
  gtk_tree_path_free(path);

  ui_test_answer = false;
  ui_test_questions().clear();
  // Declined: the call returns false and the list keeps its four rows.
  EXPECT_FALSE(dxlog_window_delete_selected());
  ASSERT_EQ(ui_test_questions().size(), 1u);
  EXPECT_EQ(ui_test_questions()[0], "Remove 87.500 MHz (6A01) from the DX log?");
  EXPECT_EQ(dxlog_window_rows(), 4);

  ui_test_answer = true;
  EXPECT_TRUE(dxlog_window_delete_selected());
  // Back to "no", so that a later question is not accepted by accident.
  ui_test_answer = false;
  EXPECT_EQ(column(DXLOG_COL_PI), (std::vector<std::string>{"6A03", "6A04", "6A05"}));
  ASSERT_TRUE(dxlog_sync());
  std::vector<dxlog_row_t> rows;
  ASSERT_TRUE(dxlog_read_all(dxlog_path(), &rows, nullptr));
  EXPECT_EQ(rows.size(), 3u);
  for (const dxlog_row_t& r : rows) EXPECT_NE(r.pi, 0x6A01);
}

TEST_F(DxLogWindow, NotesAndTheExportReachTheirFiles) {
  if (!have_window) return;
  dxlog_window_open();
  // Row 2 in frequency order is 101.100, PI 6A04. The note has commas and quotes so that the
  // export further down has to quote it.
  dxlog_window_set_note(2, "Es, 1500 km, \"loud\"");
  EXPECT_EQ(dxlog_window_cell(2, DXLOG_COL_NOTE), "Es, 1500 km, \"loud\"");
  ASSERT_TRUE(dxlog_sync());
  std::vector<dxlog_row_t> rows;
  ASSERT_TRUE(dxlog_read_all(dxlog_path(), &rows, nullptr));
  int noted = 0;
  // Adds 1 only for a row with both this PI and this note, so a sum of 1 shows that it reached the
  // right station.
  for (const dxlog_row_t& r : rows) noted += r.pi == 0x6A04 && r.note == "Es, 1500 km, \"loud\"";
  EXPECT_EQ(noted, 1);

  // What is listed is what is written: here, the search's one row.
  search("rock");
  const std::string file = dir + "/out.csv";
  std::string error;
  ASSERT_TRUE(dxlog_window_export(file.c_str(), &error)) << error;
  char* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(file.c_str(), &text, nullptr, nullptr));
  const std::string csv = text;
  g_free(text);
  // rfind with position 0 tests the beginning: the header is followed directly by the one row
  // found.
  EXPECT_EQ(csv.rfind("freq,pi,ps,pty,ecc,country,first_heard,last_heard,best_level,visits,note\r\n"
                      "101100,6A04,SIM ROCK,",
                      0),
            0u)
      << csv;
  EXPECT_NE(csv.find(",1,\"Es, 1500 km, \"\"loud\"\"\"\r\n"), std::string::npos) << csv;

  // The directory does not exist, so the export has to return false and give a reason.
  EXPECT_FALSE(dxlog_window_export((dir + "/no/such/dir.csv").c_str(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
