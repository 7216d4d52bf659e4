// The settings dialog, driven from inside its own loop as a user would: controls
// changed, keys pressed, Save or another answer; then the running window, conf
// and the file are looked at.

#include <arpa/inet.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "conf.h"
#include "librds/librds.h"
#include "log.h"
#include "rdsspy.h"
#include "settings-scheduler.h"
#include "settings.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui.h"

namespace {

// ---- Finding things ----

void find_in(GtkWidget* widget, const char* name, GtkWidget** found) {
  // Searches depth first and keeps the first match. gtk_container_forall cannot be broken off, so
  // once something is found the remaining calls return here at once.
  if (*found) return;
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) {
    *found = widget;
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  // The callback must be a plain C function pointer, so the lambda captures nothing and gets the
  // name and the result slot through its data pointer.
  struct ctx_t {
    const char* name;
    GtkWidget** found;
  } ctx{name, found};
  // Unlike gtk_container_foreach, forall also visits a container's internal children, so controls
  // inside composite widgets are reached.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* c = static_cast<ctx_t*>(data);
        find_in(child, c->name, c->found);
      },
      &ctx);
}

// Hidden windows do not count, so null means no window with this title is on screen, which the
// callers use as proof of closing. With two of the same title the last in the list wins.
GtkWidget* toplevel(const char* title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (gtk_widget_get_visible(w) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), title) == 0)
      found = w;
  }
  g_list_free(windows);
  return found;
}

// Set by run_steps once the dialog is visible and cleared by run_settings after it closes, so w()
// and the helpers built on it work only inside the steps.
GtkWidget* open_dialog;

// A control of the open settings dialog by its variable's name.
GtkWidget* w(const char* name) {
  // A missing control is recorded as a failure under its name, but the test goes on with a null
  // pointer.
  GtkWidget* found = nullptr;
  if (open_dialog) find_in(open_dialog, name, &found);
  EXPECT_NE(nullptr, found) << name;
  return found;
}

void set_check(const char* name, bool on) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w(name)), on);
}
void set_combo(const char* name, int index) {
  gtk_combo_box_set_active(GTK_COMBO_BOX(w(name)), index);
}
void set_spin(const char* name, double value) {
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(name)), value);
}
void click(GtkWidget* button) { gtk_button_clicked(GTK_BUTTON(button)); }

GtkTreeModel* scheduler_model() {
  return gtk_tree_view_get_model(GTK_TREE_VIEW(w("scheduler_treeview")));
}

// Reads the rows from the model in the order shown: column 0 is the frequency, column 1 the dwell
// time. The -1 ends the column list.
std::vector<std::pair<int, int>> scheduler_rows() {
  std::vector<std::pair<int, int>> rows;
  GtkTreeModel* model = scheduler_model();
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    int freq = 0, time = 0;
    gtk_tree_model_get(model, &iter, 0, &freq, 1, &time, -1);
    rows.emplace_back(freq, time);
  }
  return rows;
}

// A key press as the toolkit delivers it to widget; returns whether it was consumed.
gboolean press(GtkWidget* widget, guint keyval, guint state = 0) {
  // The signal is emitted on the widget directly instead of queueing the event, so the handlers
  // have run and their answer is in handled when this returns.
  GdkEvent* event = ui_test_key_event(widget, GDK_KEY_PRESS, keyval, state);
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget, "key-press-event", &event->key, &handled);
  gdk_event_free(event);
  return handled;
}

// ---- Running the dialog ----

// What the steps answer: a response, or NONE when they answered themselves.
using steps_t = std::function<int()>;

// Lives on the stack of run_settings and is shared with the run_steps timer, which must therefore
// not outlive that call.
struct run_t {
  steps_t steps;
  bool ran = false;
};

gboolean run_steps(gpointer data) {
  auto* run = static_cast<run_t*>(data);
  GtkWidget* dialog = toplevel("Settings");
  // The timer starts before the dialog exists, so it tries again every 5 ms until the dialog is
  // visible.
  if (!dialog) return G_SOURCE_CONTINUE;
  open_dialog = dialog;
  // Set before the steps run, as from here the source ends by itself and run_settings must not
  // remove it.
  run->ran = true;
  int response = run->steps();
  // Steps that closed the dialog themselves return NONE. The second lookup also covers a dialog
  // that is gone although the steps returned a response, as that widget must not be touched.
  if (response != GTK_RESPONSE_NONE && toplevel("Settings"))
    gtk_dialog_response(GTK_DIALOG(dialog), response);
  return G_SOURCE_REMOVE;
}

// A dialog that stays open after its steps is answered, so a test fails instead of hanging.
gboolean watchdog(gpointer) {
  if (GtkWidget* dialog = toplevel("Settings")) {
    ADD_FAILURE() << "the dialog stayed open";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  }
  // Keeps the source alive even after it has fired, because run_settings removes it by id in
  // either case and removing an ended source is an error in GLib.
  return G_SOURCE_CONTINUE;
}

// Opens the dialog on page and runs steps inside its loop.
void run_settings(int page, const steps_t& steps) {
  // Both timers are set before settings_dialog, which does not return until the dialog is
  // answered; they fire from its inner main loop. With a poll of 5 ms the steps start almost at
  // once, while the watchdog waits 20 seconds.
  run_t run{steps};
  guint source = g_timeout_add(5, run_steps, &run);
  guint dog = g_timeout_add(20000, watchdog, nullptr);
  settings_dialog(page);
  // If the steps ran, the source has ended by itself. If not, it still points at the local run and
  // has to go before this function returns.
  if (!run.ran) g_source_remove(source);
  g_source_remove(dog);
  open_dialog = nullptr;
  EXPECT_TRUE(run.ran) << "the steps never saw the dialog";
  EXPECT_EQ(nullptr, toplevel("Settings")) << "closed";
}

int save() { return GTK_RESPONSE_ACCEPT; }

// ---- Key capture ----

struct capture_t {
  // The caller fills in keys; capture_steps writes the rest. The vector consumed gets one entry
  // for each key actually pressed, so it is shorter than keys if the dialog closes early.
  std::vector<guint> keys;
  std::vector<gboolean> consumed;
  std::string markup;
  bool closed_itself = false;
  bool ran = false;
};

// Plays the part of run_steps for the nested key dialog: waits for it, notes its text, presses the
// keys and makes sure it gets an answer.
gboolean capture_steps(gpointer data) {
  auto* c = static_cast<capture_t*>(data);
  GtkWidget* dialog = toplevel("Key");
  if (!dialog) return G_SOURCE_CONTINUE;
  c->ran = true;
  GtkWidget* label = nullptr;
  GList* children =
      gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
  for (GList* l = children; l; l = l->next)
    if (GTK_IS_LABEL(l->data)) label = GTK_WIDGET(l->data);
  g_list_free(children);
  // gtk_label_get_label returns the text with its markup tags, where gtk_label_get_text would drop
  // them; the test compares the bold tags as well.
  if (label) c->markup = gtk_label_get_label(GTK_LABEL(label));

  bool responded = false;
  // Connected swapped, so the handler receives the address of the flag as its first argument
  // instead of the dialog.
  gulong id = g_signal_connect_swapped(dialog, "response",
                                       G_CALLBACK(+[](bool* flag) { *flag = true; }), &responded);
  for (guint key : c->keys) {
    // A dialog that has answered takes no more keys. With Control_L followed by a, the first key
    // already closes it and the a is not sent.
    if (responded) break;
    // A capital A comes from a keyboard with Shift held, so the event carries that modifier as
    // well.
    const guint state = key == GDK_KEY_A ? GDK_SHIFT_MASK : 0;
    c->consumed.push_back(press(dialog, key, state));
  }
  // The handler holds the address of a local variable, so it is disconnected before that variable
  // goes away.
  g_signal_handler_disconnect(dialog, id);
  c->closed_itself = responded;
  // The answer for a dialog the keys did not close, as with Shift alone. Without it the click in
  // capture would not return.
  if (!responded) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

// Clicks a key button and presses keys in the capture dialog it opens.
capture_t capture(GtkWidget* button, std::vector<guint> keys) {
  capture_t c{std::move(keys)};
  // Set before the click, because the click does not return until the key dialog has been
  // answered. A timer of its own is needed: run_steps is still running at this point, and GLib
  // does not enter a running source again.
  guint source = g_timeout_add(5, capture_steps, &c);
  click(button);
  // As in run_settings, a timer that never found its dialog must not keep a pointer to the local
  // c.
  if (!c.ran) g_source_remove(source);
  EXPECT_TRUE(c.ran) << "no capture dialog";
  EXPECT_EQ(nullptr, toplevel("Key"));
  return c;
}

// ---- The file ----

std::string file_value(const char* group, const char* key) {
  // Three results can be told apart: "(unreadable)" if the file does not load, "(none)" if the key
  // is absent, and otherwise the raw text. Lists keep their closing separator, as in
  // "87600;104200;".
  GKeyFile* file = g_key_file_new();
  std::string value = "(unreadable)";
  if (g_key_file_load_from_file(file, ui_test_conf_path().c_str(), G_KEY_FILE_NONE, nullptr)) {
    char* v = g_key_file_get_value(file, group, key, nullptr);
    value = v ? v : "(none)";
    g_free(v);
  }
  g_key_file_free(file);
  return value;
}

std::string file_text() {
  char* text = nullptr;
  g_file_get_contents(ui_test_conf_path().c_str(), &text, nullptr, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// Pairs the two parallel arrays by index. With a count of 0 the loop does not touch them, which
// matters because both are then null.
std::vector<std::pair<int, int>> conf_scheduler() {
  std::vector<std::pair<int, int>> entries;
  for (gsize i = 0; i < conf.scheduler.count; i++)
    entries.emplace_back(conf.scheduler.freqs[i], conf.scheduler.timeouts[i]);
  return entries;
}

// Reports the widget's own flag, not whether its parents are shown too.
bool visible(GtkWidget* widget) { return gtk_widget_get_visible(widget); }

// The child's index in its parent, counted from 0; the rotator row uses it to see whether two
// controls have changed places.
int position(GtkWidget* child) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(child)));
  int index = g_list_index(children, child);
  g_list_free(children);
  return index;
}

class Settings : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    // Starts each test with an empty list, as the rows are counted and compared whole.
    ui_test_set_scheduler({});
  }
};

// ---- Tests ----

TEST_F(Settings, AnyAnswerButSaveChangesNothing) {
  // Each answer closes the dialog in its own way and returns NONE, so that run_steps does not send
  // a second response.
  struct answer_t {
    const char* name;
    std::function<int()> answer;
  } answers[] = {
      {"Cancel",
       [] {
         click(gtk_dialog_get_widget_for_response(GTK_DIALOG(open_dialog), GTK_RESPONSE_REJECT));
         return GTK_RESPONSE_NONE;
       }},
      {"window closed",
       [] {
         gtk_window_close(GTK_WINDOW(open_dialog));
         return GTK_RESPONSE_NONE;
       }},
      {"Escape",
       [] {
         // GtkDialog itself binds Escape to closing, so the key goes to the dialog and not to one
         // of its controls.
         press(open_dialog, GDK_KEY_Escape);
         return GTK_RESPONSE_NONE;
       }},
  };
  for (const answer_t& a : answers) {
    SCOPED_TRACE(a.name);
    // Set again for each answer, so that a value leaked by one way of closing cannot pass as the
    // starting state of the next.
    ui_test_set_scheduler({{87600, 10}, {104200, 20}});
    conf.interface.initial_freq = 87500;
    conf.interface.hide_interference = FALSE;
    conf.keyboard.tune_up = GDK_KEY_Right;
    conf_write();
    // Taken after conf_write, so a later difference can come only from the dialog.
    const std::string before = file_text();

    run_settings(SETTINGS_PAGE_SCHEDULER, [&] {
      click(w("b_scheduler_clear"));
      set_spin("s_scheduler_freq", 99000);
      click(w("b_scheduler_add"));
      set_spin("s_init_freq", 101100);
      set_check("x_hide_interference", true);
      // The capture dialog is opened and answered inside the settings dialog. The button shows the
      // new key at once, but conf must still hold Right after the outer dialog is dismissed.
      capture(w("b_tune_up"), {GDK_KEY_q});
      EXPECT_STREQ("Q", gtk_button_get_label(GTK_BUTTON(w("b_tune_up"))));
      return a.answer();
    });

    // Clearing and adding changed only the dialog's own rows: the two entries set above are still
    // in conf, not the single 99000 one.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{87600, 10}, {104200, 20}}), conf_scheduler());
    EXPECT_EQ(87500, conf.interface.initial_freq);
    EXPECT_FALSE(conf.interface.hide_interference);
    EXPECT_TRUE(visible(ui.box_interference));
    EXPECT_EQ(GDK_KEY_Right, conf.keyboard.tune_up);
    EXPECT_EQ(before, file_text());
  }
}

TEST_F(Settings, SaveWithAnEmptySchedulerListDropsBothKeys) {
  ui_test_set_scheduler({{87600, 10}, {104200, 20}});
  conf_write();
  ASSERT_EQ("87600;104200;", file_value("scheduler", "freqs"));

  run_settings(SETTINGS_PAGE_SCHEDULER, [] {
    EXPECT_EQ(2u, scheduler_rows().size());
    click(w("b_scheduler_clear"));
    // This spin supplies the dwell of the next added row and is saved as the default timeout as
    // well, so 45 reaches conf although no row uses it.
    set_spin("s_scheduler_timeout", 45);
    return save();
  });

  EXPECT_EQ(0u, conf.scheduler.count);
  // An empty list is stored as null arrays with a count of 0, and its two keys are removed from
  // the file instead of being written empty.
  EXPECT_EQ(nullptr, conf.scheduler.freqs);
  EXPECT_EQ(nullptr, conf.scheduler.timeouts);
  EXPECT_EQ(45, conf.scheduler.default_timeout);
  EXPECT_EQ("(none)", file_value("scheduler", "freqs"));
  EXPECT_EQ("(none)", file_value("scheduler", "timeouts"));
  EXPECT_EQ("45", file_value("scheduler", "default_timeout"));
}

TEST_F(Settings, SchedulerListIsSavedInTheOrderShown) {
  ui_test_set_scheduler({{87600, 10}, {95000, 20}, {104200, 30}});
  run_settings(SETTINGS_PAGE_SCHEDULER, [] {
    GtkWidget* view = w("scheduler_treeview");
    GtkTreeModel* model = scheduler_model();
    GtkTreeIter iter;

    // Delete removes the selected row and goes no further; other keys pass.
    gtk_tree_model_iter_nth_child(model, &iter, nullptr, 1);
    // Row 1 of the three is 95000, so deleting it leaves 87600 and 104200.
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &iter);
    EXPECT_TRUE(press(view, GDK_KEY_Delete));
    // The handler is called directly, so its own answer is seen and not that of the tree view,
    // which has a use for the arrow keys itself.
    GdkEventKey other{};
    other.type = GDK_KEY_PRESS;
    other.keyval = GDK_KEY_Up;
    EXPECT_FALSE(settings_scheduler_key(view, &other, nullptr));
    // With nothing selected, Remove leaves the list alone.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)));
    click(w("b_scheduler_remove"));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{87600, 10}, {104200, 30}}), scheduler_rows());

    set_spin("s_scheduler_freq", 1000);
    set_spin("s_scheduler_timeout", 5);
    // The new row is appended, which puts 1000 at index 2 behind the two that are left.
    click(w("b_scheduler_add"));
    // A row dragged to the top.
    gtk_tree_model_iter_nth_child(model, &iter, nullptr, 2);
    // A null position moves the row to the start of the list, giving 1000, 87600, 104200. Saving
    // must follow this order and sort nothing.
    gtk_list_store_move_after(GTK_LIST_STORE(model), &iter, nullptr);
    return save();
  });
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1000, 5}, {87600, 10}, {104200, 30}}),
            conf_scheduler());
  EXPECT_EQ("1000;87600;104200;", file_value("scheduler", "freqs"));
  EXPECT_EQ("5;10;30;", file_value("scheduler", "timeouts"));
}

TEST_F(Settings, SchedulerCellsRefuseValuesOutOfRange) {
  // One typed edit and the value expected in that cell. Frequencies are accepted from 100 to
  // 200000 with both ends included, times from 1 up; a refused edit leaves the old value, and a
  // leading space is ignored.
  struct edit_t {
    int column;
    const char* text;
    int shown;  // the cell afterwards
  } edits[] = {
      {0, "50", 87500}, {0, "99", 87500},      {0, "200001", 87500}, {0, "abc", 87500},
      {0, "100", 100},  {0, "200000", 200000}, {0, " 95000", 95000}, {1, "0", 30},
      {1, "-5", 30},    {1, "1", 1},           {1, "99999", 99999},
  };
  ui_test_set_scheduler({{87500, 30}});
  run_settings(SETTINGS_PAGE_SCHEDULER, [&] {
    GtkTreeView* view = GTK_TREE_VIEW(w("scheduler_treeview"));
    for (const edit_t& e : edits) {
      SCOPED_TRACE(std::to_string(e.column) + " " + e.text);
      GtkTreeIter iter;
      gtk_tree_model_get_iter_first(scheduler_model(), &iter);
      // Puts the row back to 87500 and 30 before each edit, so a refused value is seen against a
      // known one and no edit builds on the last.
      gtk_list_store_set(GTK_LIST_STORE(scheduler_model()), &iter, 0, 87500, 1, 30, -1);
      GList* cells =
          gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(view, e.column)));
      if (!cells) {
        ADD_FAILURE() << "no cell renderer";
        continue;
      }
      // Emits what the renderer sends when an edit is finished, with "0" as the path of the first
      // row, so no entry has to be opened and typed into.
      g_signal_emit_by_name(cells->data, "edited", "0", e.text);
      // Frees the list alone; the renderers belong to the column.
      g_list_free(cells);
      auto row = scheduler_rows().at(0);
      EXPECT_EQ(e.shown, e.column == 0 ? row.first : row.second);
      // The neighbouring cell must keep its value: an edit in column 0 leaves the time at 30, one
      // in column 1 leaves the frequency at 87500.
      EXPECT_EQ(e.column == 0 ? 30 : 87500, e.column == 0 ? row.second : row.first);
    }
    return GTK_RESPONSE_REJECT;
  });
}

TEST_F(Settings, ReturnInASpinAddsTheTypedValues) {
  run_settings(SETTINGS_PAGE_SCHEDULER, [] {
    GtkWidget* freq = w("s_scheduler_freq");
    GtkWidget* time = w("s_scheduler_timeout");
    // Setting the text stands for typing. A spin button takes its value from the text only when it
    // is updated, so the number is still 87500 until Return.
    gtk_entry_set_text(GTK_ENTRY(freq), "95000");
    gtk_entry_set_text(GTK_ENTRY(time), "45");
    EXPECT_EQ(87500, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(freq))) << "only typed";
    press(time, GDK_KEY_Return);
    // The row is waited for, not expected at once, with 5 seconds as the limit.
    main_loop_pump_until([] { return !scheduler_rows().empty(); }, 5000);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{95000, 45}}), scheduler_rows());
    EXPECT_EQ(45, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(time)));
    // Other keys add nothing.
    press(freq, GDK_KEY_Tab);
    // A condition that is never true simply runs the main loop for 50 ms, time enough for a row
    // added late to appear.
    main_loop_pump_until([] { return false; }, 50);
    EXPECT_EQ(1u, scheduler_rows().size());
    return save();
  });
  EXPECT_EQ((std::vector<std::pair<int, int>>{{95000, 45}}), conf_scheduler());
}

TEST_F(Settings, KeyCaptureBindsThePressedKey) {
  // One button, the keys pressed in its dialog and what must come of them. The first two rows show
  // that a letter is bound as its capital whether A or a arrives, and that one key may serve two
  // bindings.
  struct case_t {
    const char* button;
    std::vector<guint> keys;
    const char* label;  // on the button afterwards
    gint* binding;      // in conf after Save
    gint value;
    bool closes;  // the dialog closed at the key
  } cases[] = {
      {"b_tune_up", {GDK_KEY_Shift_L, GDK_KEY_A}, "A", &conf.keyboard.tune_up, GDK_KEY_A, true},
      {"b_tune_down", {GDK_KEY_Shift_R, GDK_KEY_a}, "A", &conf.keyboard.tune_down, GDK_KEY_A, true},
      {"b_tune_up_5",
       {GDK_KEY_Control_L, GDK_KEY_a},
       "Control_L",
       &conf.keyboard.tune_fine_up,
       GDK_KEY_Control_L,
       true},
      {"b_tune_down_5",
       {GDK_KEY_Alt_L},
       "Alt_L",
       &conf.keyboard.tune_fine_down,
       GDK_KEY_Alt_L,
       true},
      {"b_tune_back", {GDK_KEY_Escape}, "Escape", &conf.keyboard.tune_back, GDK_KEY_Escape, true},
      {"b_reset", {GDK_KEY_Return}, "Return", &conf.keyboard.tune_reset, GDK_KEY_Return, true},
      {"b_key_mode_toggle", {GDK_KEY_F5}, "F5", &conf.keyboard.mode_toggle, GDK_KEY_F5, true},
      // Shift alone binds nothing; the dialog waits until it is answered.
      {"b_screen", {GDK_KEY_Shift_L}, "S", &conf.keyboard.screenshot, GDK_KEY_S, false},
  };
  run_settings(SETTINGS_PAGE_KEYBOARD, [&] {
    for (const case_t& c : cases) {
      SCOPED_TRACE(c.button);
      GtkWidget* button = w(c.button);
      // Read before the capture, which changes the label; the dialog must name the key bound until
      // then.
      const std::string before = gtk_button_get_label(GTK_BUTTON(button));
      capture_t result = capture(button, c.keys);
      EXPECT_EQ("Current key: <b>" + before + "</b>\n\nPress any key to change...\n",
                result.markup);
      EXPECT_EQ(c.closes, result.closed_itself);
      // Shift is consumed too although it binds nothing, so no key pressed here gets through to
      // the dialog's own shortcuts.
      for (gboolean consumed : result.consumed) EXPECT_TRUE(consumed);
      EXPECT_STREQ(c.label, gtk_button_get_label(GTK_BUTTON(button)));
    }
    return save();
  });
  // Compared after Save, as the bindings reach conf only then.
  for (const case_t& c : cases) EXPECT_EQ(c.value, *c.binding) << c.button;
  // The file holds the key value in decimal: GDK_KEY_Control_L is 0xffe3, which is 65507.
  EXPECT_EQ("65507", file_value("keyboard", "tune_fine_up"));
  // Bindings not touched stay.
  EXPECT_EQ(GDK_KEY_Page_Up, conf.keyboard.tune_jump_up);
}

// Each setting changed and saved, then changed back: the window follows both
// ways at once, and the file holds the value.
TEST_F(Settings, SavedSettingsTakeEffectAtOnce) {
  // Copied to a local so that the rotator lambda can capture the pointer by value.
  GtkWidget* cw = ui.b_cw;
  // Each row sets a control for on or off, checks the window or the tuner for the effect, and
  // gives the text expected in the file for both. For rows that set several controls the file
  // check covers one key.
  struct row_t {
    const char* name;
    std::function<void(bool)> set;
    std::function<bool(bool)> shows;  // the window shows the setting
    const char* group;
    const char* key;
    const char* on;
    const char* off;
  } rows[] = {
      {"hide interference", [](bool v) { set_check("x_hide_interference", v); },
       [](bool v) { return visible(ui.box_interference) == !v; }, "interface", "hide_interference",
       "true", "false"},
      {"hide status bar", [](bool v) { set_check("x_hide_status", v); },
       [](bool v) { return visible(ui.l_clock) == !v; }, "interface", "hide_statusbar", "true",
       "false"},
      {"hide radiotext", [](bool v) { set_check("x_hide_radiotext", v); },
       [](bool v) { return visible(ui.event_rt[0]) == !v && visible(ui.event_rt[1]) == !v; },
       "interface", "hide_radiotext", "true", "false"},
      {"display bar", [](bool v) { set_combo("c_display", v ? 2 : 1); },
       [](bool v) { return visible(ui.p_signal) == v && visible(ui.graph) == !v; }, "signal",
       "display", "2", "1"},
      {"display text only", [](bool v) { set_combo("c_display", v ? 0 : 1); },
       [](bool v) { return !visible(ui.p_signal) && visible(ui.graph) == !v; }, "signal", "display",
       "0", "1"},
      {"graph height", [](bool v) { set_spin("s_height", v ? 200 : 110); },
       [](bool v) {
         // The height asked of the graph is 12 pixels more than the setting: 200 gives 212, and
         // 110 gives 122.
         int height = 0;
         gtk_widget_get_size_request(ui.graph, nullptr, &height);
         return height == (v ? 212 : 122);
       },
       "signal", "height", "200", "110"},
      {"antenna selector hidden", [](bool v) { set_combo("c_ant_count", v ? 0 : 3); },
       [](bool v) { return conf.antenna.count == (v ? 1 : 4) && visible(ui.c_ant) == !v; },
       "antenna", "count", "1", "4"},
      {"antenna offset", [](bool v) { set_spin("s_ant_offset[2]", v ? -1000 : 0); },
       [](bool v) { return tuner.offset[2] == (v ? -1000 : 0) && tuner.offset[1] == 0; }, "antenna",
       "ant_offset", "0;0;-1000;0;", "0;0;0;0;"},
      {"antenna name",
       [](bool v) { gtk_entry_set_text(GTK_ENTRY(w("e_ant_name[1]")), v ? "Loop" : "Ant B"); },
       [](bool v) {
         // Reads entry 1 of the antenna selector's model. gtk_tree_model_get returns a copy of a
         // string, so the name is freed here.
         GtkTreeIter iter;
         char* name = nullptr;
         GtkTreeModel* model = GTK_TREE_MODEL(ui.ant_model);
         gtk_tree_model_iter_nth_child(model, &iter, nullptr, 1);
         gtk_tree_model_get(model, &iter, 0, &name, -1);
         bool ok = g_strcmp0(name, v ? "Loop" : "Ant B") == 0;
         g_free(name);
         return ok;
       },
       "antenna", "ant_name", "Ant A;Loop;Ant C;Ant D;", "Ant A;Ant B;Ant C;Ant D;"},
      {"alignment control", [](bool v) { set_check("x_alignment", v); },
       [](bool v) { return visible(ui.hs_align) == v; }, "antenna", "show_alignment", "true",
       "false"},
      {"rotator swap", [](bool v) { set_check("x_swap_rotator", v); },
       [cw](bool v) { return position(cw) == (v ? 1 : 0); }, "antenna", "swap_rotator", "true",
       "false"},
      {"PS thresholds",
       [](bool v) {
         // The override is on only while progressive is off, so in both directions the chosen
         // levels are the ones expected: 0 and 2, then 2 and 1.
         set_combo("c_ps_info_error", v ? 0 : 2);
         set_combo("c_ps_data_error", v ? 2 : 1);
         set_check("x_ps_prog", v);
         set_check("x_ps_prog_override", !v);
       },
       [](bool v) {
         return librds_get_text_correction(tuner.rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO) ==
                    (v ? 0 : 2) &&
                librds_get_text_correction(tuner.rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA) ==
                    (v ? 2 : 1) &&
                librds_get_text_progressive(tuner.rds, LIBRDS_TEXT_PS) == v;
       },
       "rds", "ps_data_error", "2", "1"},
      {"RT thresholds",
       [](bool v) {
         // Off is the direction that turns progressive on. The combos then say 0 and 0, the
         // decoder must report 2 and 2, and the file must still hold the chosen 0.
         set_combo("c_rt_info_error", v ? 1 : 0);
         set_combo("c_rt_data_error", v ? 2 : 0);
         set_check("x_rt_prog", !v);
       },
       [](bool v) {
         // Progressive with its override takes the maximum levels.
         return librds_get_text_correction(tuner.rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO) ==
                    (v ? 1 : 2) &&
                librds_get_text_correction(tuner.rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_DATA) ==
                    2 &&
                librds_get_text_progressive(tuner.rds, LIBRDS_TEXT_RT) == !v;
       },
       "rds", "rt_info_error", "1", "0"},
  };
  for (const row_t& r : rows) {
    // On comes first and off last, so the row ends with its off value and the next row starts from
    // there.
    for (bool v : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (v ? " on" : " off"));
      // The page opened does not matter to the rows: w() searches all pages of the notebook, not
      // just the visible one.
      run_settings(SETTINGS_PAGE_INTERFACE, [&] {
        r.set(v);
        return save();
      });
      EXPECT_TRUE(r.shows(v));
      // Checks the saved text as well, since a window that follows the change does not prove that
      // it was written.
      EXPECT_EQ(v ? r.on : r.off, file_value(r.group, r.key));
    }
  }

  // Decorations go at once; they come back only at the next start.
  run_settings(SETTINGS_PAGE_APPEARANCE, [] {
    set_check("x_hide_decorations", true);
    return save();
  });
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(ui.window)));
  run_settings(SETTINGS_PAGE_APPEARANCE, [] {
    set_check("x_hide_decorations", false);
    return save();
  });
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(ui.window)));
  EXPECT_EQ("false", file_value("interface", "hide_decorations"));
  // The saved setting is already false but the window is still undecorated, so the frame is put
  // back for the tests that follow.
  ui_decorations(TRUE);
}

// Every value shown is conf's, and every control writes back its own setting:
// saving untouched settings of every kind leaves the file as it was.
TEST_F(Settings, SavingUntouchedSettingsKeepsEveryValue) {
  char* dir = g_dir_make_tmp("tuvex-settings-XXXXXX", nullptr);
  std::string log_dir = std::string(dir) + "/logs";
  std::string wrapper = std::string(dir) + "/rdsspy-wine";
  g_mkdir(log_dir.c_str(), 0700);
  g_file_set_contents(wrapper.c_str(), "#!/bin/sh\nexec wine rdsspy.exe\n", -1, nullptr);
  // g_file_set_contents creates the file without execute permission, which is added here. The
  // notes.txt made later stays without it and must be refused by the filter.
  chmod(wrapper.c_str(), 0755);

  // The values from here on are meant to survive a round trip through the controls. One that loads
  // or stores the wrong field changes the file.
  conf.interface.initial_freq = 95500;
  conf.interface.event_action = 2;
  conf.interface.utc = FALSE;
  conf.interface.auto_connect = FALSE;
  conf.interface.fm_10k_steps = TRUE;
  conf.interface.mw_10k_steps = FALSE;
  conf.interface.disconnect_confirm = TRUE;
  conf.interface.auto_reconnect = FALSE;
  conf.interface.grab_focus = TRUE;
  conf.interface.screen_clipboard = FALSE;
  conf.interface.restore_position = FALSE;
  conf.interface.title_tuner_info = TRUE;
  conf.interface.accessibility = TRUE;
  conf.interface.horizontal_af = FALSE;
  conf.interface.dark_theme = FALSE;
  conf.signal.unit = 2;
  conf.signal.mode = 1;
  conf.signal.offset = -3.5;
  conf.signal.scroll = FALSE;
  conf.signal.avg = TRUE;
  conf.signal.grid = FALSE;
  gdk_rgba_parse(&conf.signal.color_stereo, "rgba(10,20,30,0.5)");
  gdk_rgba_parse(&conf.signal.color_rds_dark, "#123456");
  conf.rds.pty_set = 1;
  conf.rds.reset = TRUE;
  conf.rds.reset_timeout = 125;
  conf.rds.ps_info_error = 1;
  conf.rds.ps_data_error = 2;
  conf.rds.ps_prog_override = FALSE;
  conf.rds.rt_info_error = 2;
  conf.rds.rt_data_error = 1;
  conf.rds.rt_progressive = FALSE;
  conf.antenna.count = 3;
  conf.antenna.clear_rds = FALSE;
  conf.antenna.auto_switch = TRUE;
  // Covers all CONF_ANTENNAS entries although the count is 3, so those not in use must survive as
  // well. Each index has its own numbers: entry 1 gets 2000, 4000 and -100, so swapped antennas
  // would be noticed.
  for (int i = 0; i < CONF_ANTENNAS; i++) {
    conf.antenna.ant_start[i] = 1000 * (i + 1);
    conf.antenna.ant_stop[i] = 2000 * (i + 1);
    conf.antenna.ant_offset[i] = -100 * i;
  }
  conf.logs.rdsspy_port = 7400;
  conf.logs.rdsspy_auto = TRUE;
  conf.logs.rdsspy_run = TRUE;
  conf_update_string_const(&conf.logs.rdsspy_exec, wrapper.c_str());
  conf.logs.srcp = TRUE;
  conf.logs.srcp_port = 9100;
  conf.logs.rds_logging = TRUE;
  conf.logs.replace_spaces = FALSE;
  conf_update_string_const(&conf.logs.log_dir, log_dir.c_str());
  conf_update_string_const(&conf.logs.screen_dir, "");
  conf.keyboard.bw_auto = GDK_KEY_F9;
  conf.keyboard.scan_prev = GDK_KEY_less;
  // Different for each preset, as in 88500 for index 5, so that two exchanged presets cannot go
  // unnoticed.
  for (int i = 0; i < CONF_PRESETS; i++) conf.presets[i] = 88000 + 100 * i;
  ui_test_set_scheduler({{90000, 7}, {91000, 8}});
  conf.scheduler.default_timeout = 12;
  conf_write();
  // The whole file is compared afterwards, which also catches keys that are added, dropped or
  // formatted differently.
  const std::string before = file_text();

  run_settings(SETTINGS_PAGE_LOGS, [&] {
    // A wrapper script is offered by the chooser's program filter.
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(w("c_rdsspy_command"));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    EXPECT_STREQ("Programs and scripts", filter ? gtk_file_filter_get_name(filter) : "");
    if (filter) {
      // GTK looks only at the fields named in contains, so the filename is the one thing this
      // filter is given to judge.
      GtkFileFilterInfo info{};
      info.contains = GTK_FILE_FILTER_FILENAME;
      info.filename = wrapper.c_str();
      EXPECT_TRUE(gtk_file_filter_filter(filter, &info));
      std::string plain = log_dir + "/notes.txt";
      g_file_set_contents(plain.c_str(), "", -1, nullptr);
      info.filename = plain.c_str();
      EXPECT_FALSE(gtk_file_filter_filter(filter, &info));
    }
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    std::vector<std::string> names;
    for (GSList* l = filters; l; l = l->next)
      names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
    // The list is the caller's to free, but the filters in it stay with the chooser.
    g_slist_free(filters);
    EXPECT_EQ((std::vector<std::string>{"RDS Spy Executable File (rdsspy.exe)",
                                        "Programs and scripts", "All files"}),
              names);
    return save();
  });

  EXPECT_EQ(before, file_text());
  EXPECT_EQ(wrapper, conf.logs.rdsspy_exec);
  EXPECT_EQ(log_dir, conf.logs.log_dir);
  EXPECT_STREQ("", conf.logs.screen_dir) << "no folder chosen stays the default";

  // Back to the defaults the other tests expect.
  conf.antenna.count = 4;
  conf.logs.srcp = FALSE;
  conf.logs.rds_logging = FALSE;
  for (int i = 0; i < CONF_ANTENNAS; i++) {
    conf.antenna.ant_offset[i] = 0;
    // The tuner keeps its own copy of each offset, so clearing conf alone would leave the old one
    // in force.
    tuner_set_offset(i, 0);
  }
  ui_antenna_update();
  // Files go before their folders, because g_rmdir removes only empty ones.
  g_remove(wrapper.c_str());
  g_remove((log_dir + "/notes.txt").c_str());
  g_rmdir(log_dir.c_str());
  g_rmdir(dir);
  g_free(dir);
}

// A port the system has free just now.
int free_port() {
  // Binding to port 0 lets the system pick one, and getsockname tells which. The socket is closed
  // again so that the server can bind the port. A failure gives 0, which the callers' check
  // against 1024 turns into a test failure.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// The server listens on its old port until it is started again: a new port
// stops it, an unchanged one leaves it running.
TEST_F(Settings, NewRdsSpyPortStopsItsServer) {
  const int port = free_port();
  ASSERT_GT(port, 1024);
  conf.logs.rdsspy_port = port;
  // Pressing the button starts the server through its toggle handler; the loop below then runs
  // until it is up, for 2 seconds at most.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), TRUE);
  main_loop_pump_until([] { return rdsspy_is_up(); }, 2000);
  if (!rdsspy_is_up()) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), FALSE);
    GTEST_SKIP() << "the RDS Spy server does not start in this build";
  }

  // Saves without touching anything: the port is the same, so the server must not be interrupted.
  run_settings(SETTINGS_PAGE_LOGS, [] { return save(); });
  EXPECT_TRUE(rdsspy_is_up()) << "same port";

  // A neighbouring port that stays in range: 40000 gives 40001, while 65535, the highest there is,
  // gives 65534.
  const int other = port < 65535 ? port + 1 : port - 1;
  run_settings(SETTINGS_PAGE_LOGS, [&] {
    set_spin("s_rdsspy_port", other);
    return save();
  });
  // Gives the server 200 ms of main loop to finish stopping before it is checked.
  main_loop_pump_until([] { return false; }, 200);
  EXPECT_FALSE(rdsspy_is_up());
  EXPECT_EQ(other, conf.logs.rdsspy_port);
  EXPECT_EQ(std::to_string(other), file_value("logs", "rdsspy_port"));

  if (rdsspy_is_up()) rdsspy_stop();
  // The button is released with its handler blocked, so that this changes only how it looks and
  // does not run the toggle code again.
  ui_block(ui.b_rdsspy, (gpointer)rdsspy_toggle);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), FALSE);
  ui_unblock(ui.b_rdsspy, (gpointer)rdsspy_toggle);
  conf.logs.rdsspy_port = 7376;
}

// The Logs page shows the folders the program writes to, the defaults too
// (not "(None)"), and a default left as it is stays unset.
TEST_F(Settings, LogsPageShowsTheFoldersInUse) {
  char* tmp = g_dir_make_tmp("tuvex-settings-XXXXXX", nullptr);
  const std::string chosen = std::string(tmp) + "/logs";
  g_mkdir(chosen.c_str(), 0700);
  struct folder_case {
    const char* name;
    std::string log_dir;  // the setting; "" for the default
  };
  // The empty setting tests the default folder and the other a chosen one; both go through the
  // same checks.
  for (const folder_case& c : {folder_case{"defaults", ""}, folder_case{"chosen", chosen}}) {
    SCOPED_TRACE(c.name);
    conf_update_string_const(&conf.logs.log_dir, c.log_dir.c_str());
    conf_update_string_const(&conf.logs.screen_dir, "");
    // Asked for after conf is set, since the answers depend on it. Both strings are freed at the
    // end of the round.
    char* log_dir = log_directory();
    char* screen_dir = ui_screenshot_dir();
    run_settings(SETTINGS_PAGE_LOGS, [&] {
      for (auto [name, dir] : {std::pair{"c_log_dir", log_dir}, {"c_screen_dir", screen_dir}}) {
        gchar* shown = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w(name)));
        EXPECT_STREQ(dir, shown) << name;
        // The tooltip repeats the full path, so both it and the chooser must agree with the folder
        // in use.
        gchar* tip = gtk_widget_get_tooltip_text(w(name));
        EXPECT_STREQ(dir, tip) << name;
        g_free(tip);
        g_free(shown);
      }
      return save();
    });
    // The chooser showed a real path even for the default, yet Save must store the empty setting
    // and not that path.
    EXPECT_EQ(c.log_dir, conf.logs.log_dir);
    EXPECT_STREQ("", conf.logs.screen_dir);
    g_free(log_dir);
    g_free(screen_dir);
  }
  conf_update_string_const(&conf.logs.log_dir, "");
  g_rmdir(chosen.c_str());
  g_rmdir(tmp);
  g_free(tmp);
}

// The listening address is saved in a group of its own, after the others, and
// a server listening on the old address stops, as for a new port.
TEST_F(Settings, NewListeningAddressIsSavedAndStopsTheRdsSpyServer) {
  const int port = free_port();
  ASSERT_GT(port, 1024);
  conf.logs.rdsspy_port = port;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), TRUE);
  main_loop_pump_until([] { return rdsspy_is_up(); }, 2000);
  ASSERT_TRUE(rdsspy_is_up());
  run_settings(SETTINGS_PAGE_LOGS, [&] {
    EXPECT_STREQ("", gtk_entry_get_text(GTK_ENTRY(w("e_listen_address"))));
    // The blanks around the star must be trimmed: both conf and the file are expected to hold "*"
    // alone.
    gtk_entry_set_text(GTK_ENTRY(w("e_listen_address")), " * ");
    return save();
  });
  // The port has not changed here, so a stopped server can only be the result of the new address.
  main_loop_pump_until([] { return false; }, 200);
  EXPECT_FALSE(rdsspy_is_up());
  EXPECT_STREQ("*", conf.links.listen_address);
  EXPECT_EQ("*", file_value("links", "listen_address"));

  if (rdsspy_is_up()) rdsspy_stop();
  // Released with the handler blocked, as after the port test, and then the port and address go
  // back to what they were.
  ui_block(ui.b_rdsspy, (gpointer)rdsspy_toggle);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), FALSE);
  ui_unblock(ui.b_rdsspy, (gpointer)rdsspy_toggle);
  conf.logs.rdsspy_port = 7376;
  conf_update_string_const(&conf.links.listen_address, "");
}

// Every page drawn, for people to look at (PNG files in the build tree), and
// the pages in their order.
TEST_F(Settings, EveryPageDraws) {
  // The index is the page number passed to the dialog, so a page that moves fails on its title.
  const char* titles[] = {"Interface", "Appearance", "Signal",  "RDS",       "Antenna",
                          "Logs",      "Keyboard",   "Presets", "Scheduler", "About..."};
  ui_test_set_scheduler({{87600, 30}, {89400, 60}, {104200, 30}});
  for (int page = 0; page < 10; page++) {
    SCOPED_TRACE(titles[page]);
    run_settings(page, [&] {
      GtkNotebook* book = GTK_NOTEBOOK(w("notebook"));
      EXPECT_EQ(page, gtk_notebook_get_current_page(book));
      EXPECT_EQ(10, gtk_notebook_get_n_pages(book));
      EXPECT_STREQ(titles[page],
                   gtk_notebook_get_tab_label_text(book, gtk_notebook_get_nth_page(book, page)));
      // Drawn at least once on this page (a loaded machine may take a while), then settled.
      static bool drawn;
      // Static, because the draw handler below captures nothing and could not reach a local. It
      // keeps its value between pages and so is reset for each.
      drawn = false;
      // Connected after the default handler, so the flag is set once the dialog's own drawing has
      // been done.
      gulong id = g_signal_connect_after(open_dialog, "draw",
                                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) {
                                           drawn = true;
                                           return FALSE;
                                         }),
                                         nullptr);
      gtk_widget_queue_draw(open_dialog);
      main_loop_pump_until([] { return drawn; }, 5000);
      g_signal_handler_disconnect(open_dialog, id);
      // Another 100 ms for redraws that follow the first one, such as late layout changes.
      main_loop_pump_until([] { return false; }, 100);
      // Waits until the X server has handled all requests sent so far, so the picture read back
      // includes them.
      gdk_display_sync(gdk_display_get_default());
      // As the X server shows it: an offscreen draw leaves out the list's headings.
      GdkWindow* window = gtk_widget_get_window(open_dialog);
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                   gdk_window_get_height(window));
      EXPECT_NE(nullptr, shot);
      // The failure is already recorded, and the code below would read from a null picture.
      if (!shot) return GTK_RESPONSE_REJECT;
      std::string path =
          std::string(BUILD_DIR) + "/tuvex-settings-" + std::to_string(page) + ".png";
      EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
      const guchar* data = gdk_pixbuf_read_pixels(shot);
      // Rows may be padded, so the start of row y is y * stride and not y * width * channels.
      const int stride = gdk_pixbuf_get_rowstride(shot);
      const int channels = gdk_pixbuf_get_n_channels(shot);
      // A page that stayed blank would have hardly more than one colour. Every second pixel in
      // both directions is enough to tell; red, green and blue are packed into one number, so 255,
      // 0, 16 becomes 0xFF0010.
      std::set<uint32_t> colours;
      for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 2)
        for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 2) {
          const guchar* p = data + y * stride + channels * x;
          colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
      EXPECT_GT(colours.size(), 10u);
      g_object_unref(shot);
      // Closed without saving, so looking at the pages leaves the settings alone.
      return GTK_RESPONSE_REJECT;
    });
  }
}

}  // namespace
