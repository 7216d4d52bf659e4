// The scan window: the request, the update rules of the latest scan, peak
// hold and hold, the redraw throttle, the mouse, the marks and the menus.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "conf.h"
#include "scan.h"
#include "support/ui_fixture.h"
#include "tuner-filters.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-input.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

bool on(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }
bool usable(GtkWidget* w) { return gtk_widget_get_sensitive(w); }

// A null scan gives an empty vector, so a record that is missing fails the comparison with the
// expected levels and does not crash the run.
std::vector<float> levels(const tuner_scan_t* s) {
  std::vector<float> v;
  if (s)
    for (int i = 0; i < s->count; i++) v.push_back(s->points[i].level);
  return v;
}

// Values come in list order. The expectations rely on that order being ascending, even when marks
// were added out of order: 87600 added to 87650 and 87700 must come out first.
std::vector<int> marks() {
  std::vector<int> v;
  for (GList* l = conf.scan.marks; l; l = l->next) v.push_back(GPOINTER_TO_INT(l->data));
  return v;
}

// Replaces the list instead of extending it, so set_marks({}) is the way to empty it.
void set_marks(std::initializer_list<int> values) {
  conf_uniq_int_list_clear(&conf.scan.marks);
  for (int v : values) conf_uniq_int_list_add(&conf.scan.marks, v);
}

// A scan over first..last in steps with the given levels ("87500=10,..." form).
tuner_scan_t* make(int first, int step, const std::vector<float>& lv) {
  // Three levels from 87500 in steps of 100 give
  // "87500=10.000000,87600=20.000000,87700=30.000000,", the same comma-terminated form that the
  // fed "U" lines carry. The tests hand the parsed scan to scan_update() and do not free it
  // themselves; the fixture frees what is left in scan.data, scan.peak and scan.hold.
  std::string text;
  for (size_t i = 0; i < lv.size(); i++)
    text += std::to_string(first + (int)i * step) + "=" + std::to_string(lv[i]) + ",";
  return tuner_scan_parse(text.c_str());
}

void set_spin(GtkWidget* spin, int value) {
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
}
int spin(GtkWidget* s) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(s)); }

// Pages asked for through scan_hooks.settings, in call order. SetUp() empties the list, since it
// outlives a single test.
std::vector<int> settings_pages;
void record_settings(int page) { settings_pages.push_back(page); }

// Answers the next modal dialog titled `title`: types `text` into its spin
// button and presses Return, or cancels when text is empty. Records the
// value the spin button offered.
struct answer_t {
  // The object is passed by pointer to a timeout source, so it must stay alive until
  // answer_dialog() has returned G_SOURCE_REMOVE. NAN compares unequal to everything, so a dialog
  // without a spin button cannot pass a check on the offered value.
  std::string title, text;
  double offered = NAN;
  bool answered = false;
};

// Searches depth first. gtk_container_forall() also visits internal children, which a walk over
// the public children would miss. The out pointer is written on every match, so with several spin
// buttons the last one visited wins.
void find_spin(GtkWidget* w, gpointer out) {
  if (GTK_IS_SPIN_BUTTON(w))
    *static_cast<GtkWidget**>(out) = w;
  else if (GTK_IS_CONTAINER(w))
    gtk_container_forall(GTK_CONTAINER(w), find_spin, out);
}

// Polling timeout callback. It has to be queued before the call that opens the dialog, because
// that call does not return until the dialog is answered; the callback then runs from the dialog's
// own main loop.
gboolean answer_dialog(gpointer data) {
  auto* a = static_cast<answer_t*>(data);
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* l = windows; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    // A window may have no title, so the pointer is tested before it is compared with the
    // std::string. Visibility is checked too, so a hidden dialog with the same title is not
    // answered.
    const char* title = gtk_window_get_title(GTK_WINDOW(w));
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && title && a->title == title) dialog = w;
  }
  // The list belongs to the caller, the windows in it do not, so just the list is freed.
  g_list_free(windows);
  // The dialog is not up yet: keep the source and look again at the next interval.
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkWidget* spin_button = nullptr;
  find_spin(dialog, &spin_button);
  // Read before any text is typed, so this is the dialog's own initial value.
  if (spin_button) a->offered = gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin_button));
  if (a->text.empty() || !spin_button) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  } else {
    // Setting the entry text leaves the spin button's numeric value as it was until the text is
    // parsed. The dialog therefore has to take over the typed text itself when Return arrives; if
    // it read the old value, a test typing "10" would see the offered 45 instead.
    gtk_entry_set_text(GTK_ENTRY(spin_button), a->text.c_str());  // typed, not committed
    // The key goes to the dialog as a signal emission, so the result does not depend on which
    // widget has the keyboard focus. The event is owned here and freed after the emission.
    GdkEvent* event = ui_test_key_event(dialog, GDK_KEY_PRESS, GDK_KEY_Return);
    gboolean handled = FALSE;
    g_signal_emit_by_name(dialog, "key-press-event", event, &handled);
    gdk_event_free(event);
  }
  a->answered = true;
  return G_SOURCE_REMOVE;
}

// Fixture for the scan window. The window, its three records, the configuration, the antenna
// offsets and the hooks are global, so each test starts by closing the window, dropping the
// records and writing known settings, and ends by undoing what it left behind. Tests open the
// window themselves, because several need to change conf first or to work with it closed. Input
// then arrives either as fed tuner lines or by direct calls to scan_update() and
// scan_update_value(), and results are read from the scan state and the commands sent.
class ScanWindow : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Without a window nothing below is set up; TearDown() checks the same flag.
    if (!have_window) return;
    // The window goes before the records, so that no drawing area is left to paint records that
    // are being freed.
    close_window();
    drop_records();
    scan_init();
    // Saved before the first replacement, so TearDown() can put back the settings hook here as
    // well as the clock, timer and draw hooks that RedrawThrottle installs.
    saved_hooks = scan_hooks;
    scan_hooks.settings = record_settings;
    settings_pages.clear();
    // These must be set before open(), which fills the widgets from conf. A test that wants other
    // values overwrites them between SetUp() and open().
    conf.scan.start = 87500;
    conf.scan.end = 108000;
    conf.scan.step = 100;
    conf.scan.bw = 12;
    conf.scan.continuous = FALSE;
    conf.scan.relative = FALSE;
    conf.scan.peak_hold = TRUE;
    conf.scan.mark_tuned = TRUE;
    conf.scan.update = TRUE;
    conf_uniq_int_list_clear(&conf.scan.marks);
    // With zero offsets the frequencies in commands and reports equal the ones shown in the
    // window; tests of the offset set their own.
    for (int& o : tuner.offset) o = 0;
    ui_test_feed("M0");
  }

  void TearDown() override {
    // If SetUp() stopped early, saved_hooks is still all null, and copying it back would wipe the
    // real hooks.
    if (have_window) {
      close_window();
      drop_records();
      scan_hooks = saved_hooks;
      // MarksToScheduler allocates these arrays with g_new() and the scheduler code may replace
      // them. Pointers and count are reset together so that the count never describes freed
      // memory.
      g_free(conf.scheduler.freqs);
      g_free(conf.scheduler.timeouts);
      conf.scheduler.freqs = conf.scheduler.timeouts = nullptr;
      conf.scheduler.count = 0;
    }
    UiTest::TearDown();
  }

  static void close_window() {
    if (scan.window) gtk_widget_destroy(scan.window);
    // Lets the main loop handle what the destruction queued before the test goes on.
    ui_test_pump();
  }
  static void drop_records() {
    // Iterates over the addresses of the globals, so that each one is really set to null after its
    // record is freed and not just a copy.
    for (tuner_scan_t** r : {&scan.data, &scan.peak, &scan.hold}) {
      tuner_scan_free(*r);
      *r = nullptr;
    }
  }

  // Opens the window and waits until the drawing area has its size.
  static void open() {
    scan_dialog();
    // Waits at most 200 rounds of 5 ms, about a second plus the event handling. The allocated
    // width matters because move_to_point() derives its coordinates from it.
    for (int i = 0; i < 200 && gtk_widget_get_allocated_width(scan.area) < 500; i++) {
      ui_test_pump();
      g_usleep(5000);
    }
    ui_test_pump();
  }

  // Sends a pointer position over the drawing area at point i of the latest scan.
  static void move_to_point(int i) {
    // The plot starts 30 pixels from the left and is 50 narrower than the area. At a width of 950,
    // pw is 900; point 1 of 5 lies at 30 + 1 * 900 / 4 + 0.5 = 255.5. The half pixel keeps
    // rounding from placing the pointer just short of the point. Needs a current scan of at least
    // two points, as count - 1 is the divisor.
    const double pw = gtk_widget_get_allocated_width(scan.area) - 50;
    GdkEventMotion motion{};
    motion.type = GDK_MOTION_NOTIFY;
    motion.x = 30 + i * pw / (scan.data->count - 1) + 0.5;
    scan_motion(scan.area, &motion, nullptr);
  }

  // Emitted straight on the area, so the handlers have run by the time this returns. Fields other
  // than type and button stay zero.
  static void release(guint button) {
    GdkEventButton event{};
    event.type = GDK_BUTTON_RELEASE;
    event.button = button;
    gboolean handled = FALSE;
    g_signal_emit_by_name(scan.area, "button-release-event", &event, &handled);
  }

  scan_hooks_t saved_hooks{};
};

// The scan request as the Start button sends it.

struct request_case_t {
  // The field order is the order of the values in the table below, which uses positional
  // initialisation.
  const char* name;
  int start, end, step;
  int bw;  // index chosen in the list; -2 leaves the window's choice
  bool continuous;
  // Runs before the window opens; may be empty. Changes to conf.antenna are undone by the test
  // body.
  std::function<void()> setup;
  // Expected commands in order. Empty together with a null message means that the request must be
  // accepted but its lines are merely counted.
  Lines sent;
  // Text of the expected error box, or null when the request must go out.
  const char* message;
};

// The cases around the sample count: (87600 - 87500) / 100 = 1 interval is refused, 2 intervals up
// to 87700 are accepted, 700 are accepted and (108000 - 87500) / 5 = 4100 are refused. Offsets are
// added to both ends but not to the step: 87500 + 100000 gives "Sa187500".
const request_case_t request_cases[] = {
    {"defaults",
     87500,
     108000,
     100,
     -2,
     false,
     {},
     {"Sa87500", "Sb108000", "Sc100", "Sf3", "Sz0", "S"},
     nullptr},
    {"swapped_ends_continuous",
     108000,
     87500,
     100,
     -2,
     true,
     {},
     {"Sa87500", "Sb108000", "Sc100", "Sf3", "Sz0", "Sm"},
     nullptr},
    {"offset_of_the_scan_antenna",
     87500,
     108000,
     100,
     13,
     false,
     [] { tuner_set_offset(0, 100000); },
     {"Sa187500", "Sb208000", "Sc100", "Sf29", "Sz0", "S"},
     nullptr},
    {"antenna_chosen_for_the_start",
     65750,
     74000,
     30,
     0,
     false,
     [] {
       // The start, 65750, lies outside antenna 0 (80000 to 110000) and inside antenna 1 (60000 to
       // 79999), so the request carries "Sz1" and the offset of antenna 1: 65750 - 250 = 65500 and
       // 74000 - 250 = 73750.
       conf.antenna.auto_switch = TRUE;
       conf.antenna.count = 2;
       conf.antenna.ant_start[0] = 80000;
       conf.antenna.ant_stop[0] = 110000;
       conf.antenna.ant_start[1] = 60000;
       conf.antenna.ant_stop[1] = 79999;
       tuner_set_offset(1, -250);
     },
     {"Sa65500", "Sb73750", "Sc30", "Sf15", "Sz1", "S"},
     nullptr},
    {"no_bandwidth_chosen",
     87500,
     87700,
     100,
     -1,
     false,
     {},
     {"Sa87500", "Sb87700", "Sc100", "Sf-1", "Sz0", "S"},
     nullptr},
    {"one_interval_too_low",
     87500,
     87600,
     100,
     -2,
     false,
     {},
     {},
     "The selected sample count is too low."},
    {"4100_intervals_too_large",
     87500,
     108000,
     5,
     -2,
     false,
     {},
     {},
     "The selected sample count is too large."},
    {"700_intervals", 87500, 108500, 30, -2, false, {}, {}, nullptr},
};

class ScanRequest : public ScanWindow, public testing::WithParamInterface<request_case_t> {};

// Sets up the antennas, opens the window, enters the values as a user would and clicks Start, then
// compares either the error box or the commands and locks with the case.
TEST_P(ScanRequest, Lines) {
  const request_case_t& c = GetParam();
  // The fixture does not reset conf.antenna, so the whole struct is copied and put back. That
  // happens right after the click and ahead of the checks, so a failing ASSERT cannot leave a
  // case's antennas to the next one.
  const auto antenna = conf.antenna;
  if (c.setup) c.setup();
  open();
  ui_test_connect();
  set_spin(scan.s_start, c.start);
  set_spin(scan.s_end, c.end);
  set_spin(scan.s_step, c.step);
  // -2 skips the call, which leaves the index taken from conf.scan.bw, 12 here, and thus "Sf3". -1
  // is a real choice: it clears the selection, and "Sf-1" is sent.
  if (c.bw != -2) gtk_combo_box_set_active(GTK_COMBO_BOX(scan.c_bandwidth), c.bw);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), c.continuous);
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  conf.antenna = antenna;

  Lines sent = ui_test_commands();
  if (c.message) {
    EXPECT_EQ(Lines{}, sent);
    // Must be an ASSERT, since the next lines index the first message.
    ASSERT_EQ(1u, ui_test_messages().size());
    EXPECT_EQ("Spectral scan", ui_test_messages()[0].title);
    EXPECT_EQ(c.message, ui_test_messages()[0].text);
    EXPECT_TRUE(usable(scan.s_start)) << "nothing is locked";
    return;
  }
  EXPECT_TRUE(ui_test_messages().empty());
  if (c.sent.empty()) {
    // The six lines are the two ends, the step, the bandwidth, the antenna and the start command.
    EXPECT_EQ(6u, sent.size()) << "accepted";  // 700 intervals: (108500 - 87500) / 30
  } else {
    EXPECT_EQ(c.sent, sent);
  }
  // Start also writes the ordered ends back to the spin buttons: 108000 and 87500 entered the
  // wrong way round end up as 87500 and 108000.
  EXPECT_EQ(std::min(c.start, c.end), spin(scan.s_start));
  EXPECT_EQ(std::max(c.start, c.end), spin(scan.s_end));
  EXPECT_FALSE(usable(scan.b_start)) << "until the first scan arrives";
  EXPECT_FALSE(usable(scan.s_start));
  EXPECT_TRUE(scan.locked);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, ScanRequest, testing::ValuesIn(request_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// There is no ui_test_connect() here. The click must neither send nor lock, as no scan would ever
// arrive to release the Start button.
TEST_F(ScanWindow, NoLinkSendsNothing) {
  open();
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  EXPECT_FALSE(scan.locked);
  EXPECT_TRUE(usable(scan.b_start));
  EXPECT_TRUE(ui_test_messages().empty());
}

// Request, first scan, Stop, the scan that was under way, the first signal
// report: the running state and the locks along the way.
TEST_F(ScanWindow, RunningStateAndStop) {
  open();
  ui_test_connect();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), TRUE);
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  ASSERT_EQ(6u, ui_test_commands().size());

  // The first scan turns the request into a running scan: Start becomes usable again, now as Stop,
  // while the controls that define the request stay locked.
  ui_test_feed("U87500=10,87600=20,87700=30,");
  EXPECT_TRUE(scan.running);
  EXPECT_TRUE(usable(scan.b_start));
  for (GtkWidget* w : {scan.b_continuous, scan.s_start, scan.s_end, scan.s_step, scan.c_bandwidth,
                       scan.b_prev, scan.b_next, scan.b_presets})
    EXPECT_FALSE(usable(w));
  for (GtkWidget* w : {scan.b_relative, scan.b_peakhold, scan.b_hold, scan.b_menu})
    EXPECT_TRUE(usable(w));

  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  EXPECT_EQ(Lines{""}, ui_test_commands()) << "one empty line stops";
  EXPECT_FALSE(usable(scan.b_start));

  // A scan already under way when Stop was sent still arrives. It frees the button but must not be
  // taken for the end of the run.
  ui_test_feed("U87500=11,87600=21,87700=31,");
  EXPECT_TRUE(scan.running);
  EXPECT_TRUE(usable(scan.b_start));
  EXPECT_TRUE(scan.locked);

  // A signal report is what ends the run, since it shows that the tuner is back to normal
  // reception. 90000 lies outside the scan of 87500 to 87700, so the unlocking does not depend on
  // the value being used as a point.
  scan_update_value(90000, 40);
  EXPECT_FALSE(scan.running);
  EXPECT_FALSE(scan.locked);
  EXPECT_TRUE(usable(scan.s_start));
  EXPECT_TRUE(usable(scan.b_start));
  EXPECT_EQ(Lines{}, ui_test_commands());
}

TEST_F(ScanWindow, ScanKey) {
  ui_test_connect();
  // The argument asks for a continuous scan. With the window closed the key does nothing.
  scan_try_toggle(true);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "window closed";

  open();
  scan_try_toggle(true);
  Lines sent = ui_test_commands();
  ASSERT_EQ(6u, sent.size());
  EXPECT_EQ("Sm", sent[5]);
  EXPECT_TRUE(on(scan.b_continuous));

  // The key obeys the sensitivity of the Start button, so pressing it again before the first scan
  // cannot send a second request or a premature stop.
  scan_try_toggle(false);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "Start is insensitive until a scan arrives";

  scan_update(make(87500, 100, {10, 20, 30}));
  // While a scan runs the key stops it, whatever its argument; the continuous setting is left
  // alone.
  scan_try_toggle(false);
  EXPECT_EQ(Lines{""}, ui_test_commands());
  EXPECT_TRUE(on(scan.b_continuous)) << "not changed while running";
}

// Peak hold: the first matching scan starts the record, later ones raise it;
// another range drops it.
TEST_F(ScanWindow, PeakHold) {
  open();
  scan_update(make(87500, 100, {10, 20, 30}));
  EXPECT_EQ(nullptr, scan.peak);
  // The record is the higher level at each point of the previous and the new scan: max(10, 15),
  // max(20, 5), max(30, 30). Its min is 5 although no recorded level is that low, because the
  // range also covers the levels of the scans that went into it.
  scan_update(make(87500, 100, {15, 5, 30}));
  ASSERT_NE(nullptr, scan.peak);
  EXPECT_EQ((std::vector<float>{15, 20, 30}), levels(scan.peak));
  EXPECT_EQ(5, scan.peak->min);
  EXPECT_EQ(30, scan.peak->max);
  EXPECT_EQ((std::vector<float>{15, 5, 30}), levels(scan.data));

  scan_update(make(87500, 100, {12, 25, 31.5f}));
  EXPECT_EQ((std::vector<float>{15, 25, 31.5f}), levels(scan.peak));
  // The limits are whole numbers rounded outwards, so a level of 31.5 gives 32.
  EXPECT_EQ(32, scan.peak->max);

  // Five points from 87500 in steps of 50 end at 87700 like the scan before. Levels are compared
  // point by point, so a different count must drop the record even with equal ends.
  scan_update(make(87500, 50, {1, 2, 3, 4, 5}));  // same ends, more points
  EXPECT_EQ(nullptr, scan.peak);
  EXPECT_EQ(5, scan.data->count);
  scan_update(make(87550, 50, {1, 2, 3, 4, 5}));  // same count, other ends
  EXPECT_EQ(nullptr, scan.peak);
  // The second matching scan starts a new record from the last two scans: {1, 2, 3, 4, 5} and {5,
  // 1, 1, 1, 1} give {5, 2, 3, 4, 5}.
  scan_update(make(87550, 50, {5, 1, 1, 1, 1}));
  ASSERT_NE(nullptr, scan.peak);
  EXPECT_EQ((std::vector<float>{5, 2, 3, 4, 5}), levels(scan.peak));

  // Switching off drops the record at once, and two further matching scans must not bring it back.
  gtk_button_clicked(GTK_BUTTON(scan.b_peakhold));  // off
  EXPECT_EQ(nullptr, scan.peak);
  scan_update(make(87550, 50, {9, 9, 9, 9, 9}));
  scan_update(make(87550, 50, {9, 9, 9, 9, 9}));
  EXPECT_EQ(nullptr, scan.peak);
}

// With the window closed the latest scan is still replaced, but no peak record is built.
TEST_F(ScanWindow, NoPeakWhileClosed) {
  scan_update(make(87500, 100, {10, 20}));
  scan_update(make(87500, 100, {30, 40}));
  EXPECT_EQ(nullptr, scan.peak);
  EXPECT_EQ((std::vector<float>{30, 40}), levels(scan.data));
}

TEST_F(ScanWindow, Hold) {
  open();
  gtk_button_clicked(GTK_BUTTON(scan.b_hold));
  EXPECT_FALSE(on(scan.b_hold)) << "springs back without a scan";
  EXPECT_EQ(nullptr, scan.hold);

  scan_update(make(87500, 100, {10, 20}));
  gtk_button_clicked(GTK_BUTTON(scan.b_hold));
  EXPECT_TRUE(on(scan.b_hold));
  EXPECT_EQ((std::vector<float>{10, 20}), levels(scan.hold));

  scan_update(make(87500, 100, {30, 40}));
  EXPECT_EQ((std::vector<float>{10, 20}), levels(scan.hold)) << "frozen";
  // The held copy is comparable just with scans of the same range, so the move to 88000 drops it
  // and releases the button as well.
  scan_update(make(88000, 100, {30, 40}));
  EXPECT_EQ(nullptr, scan.hold);
  EXPECT_FALSE(on(scan.b_hold));

  // The first click holds the current scan, the second lets it go.
  gtk_button_clicked(GTK_BUTTON(scan.b_hold));
  gtk_button_clicked(GTK_BUTTON(scan.b_hold));
  EXPECT_EQ(nullptr, scan.hold);
}

// Interactive updates from signal reports through the real handlers.
TEST_F(ScanWindow, InteractiveUpdate) {
  open();
  ui_test_connect();
  ui_test_feed("U87500=10,87600=20,87700=30,");
  // The frequency report comes first, because the signal report carries no frequency and is
  // entered at the tuned one. Here it replaces the level at 87600 and ends the running state.
  ui_test_feed({"T87600", "Ss50.5,0,0"});
  EXPECT_FALSE(scan.running);
  EXPECT_EQ((std::vector<float>{10, 50.5f, 30}), levels(scan.data));
  EXPECT_EQ(51, scan.data->max);
  ASSERT_NE(nullptr, scan.peak) << "peak hold starts from the updated scan";
  EXPECT_EQ((std::vector<float>{10, 50.5f, 30}), levels(scan.peak));

  // A lower level replaces the one in the scan but not the one in the peak record.
  ui_test_feed("Ss40,0,0");
  EXPECT_EQ((std::vector<float>{10, 40, 30}), levels(scan.data));
  EXPECT_EQ((std::vector<float>{10, 50.5f, 30}), levels(scan.peak));
  // The minimum is rounded down, -3.5 to -4, and the peak record's range follows it although its
  // levels stay higher.
  ui_test_feed("Ss-3.5,0,0");
  EXPECT_EQ(-4, scan.data->min);
  EXPECT_EQ(-4, scan.peak->min);

  // 87650 lies halfway between two points. The match must be exact; no neighbour is changed.
  ui_test_feed({"T87650", "Ss99,0,0"});
  EXPECT_EQ((std::vector<float>{10, -3.5f, 30}), levels(scan.data)) << "not a point of the scan";

  // With updating off the level at 87500 keeps its 10 despite the report of 60 there.
  conf.scan.update = FALSE;
  ui_test_feed({"T87500", "Ss60,0,0"});
  EXPECT_EQ(10, scan.data->points[0].level);
}

// The reverse of the request: the tuner reports 187500 and the offset of 100000 is taken off
// before the point is stored. No window is needed for that.
TEST_F(ScanWindow, ScanPointsLoseTheAntennaOffset) {
  tuner_set_offset(0, 100000);
  ui_test_feed("U187500=10,187600=20,");
  ASSERT_NE(nullptr, scan.data);
  EXPECT_EQ(87500, scan.data->points[0].freq);
  EXPECT_EQ(87600, scan.data->points[1].freq);
}

// The delayed redraw: updates at 20 a second redraw twice a second.
gint64 fake_now = 0;
// Stands in for the main loop's timers and holds one at a time. A null func means that nothing is
// pending; the id is kept even then, so that the next timer gets a new one.
struct fake_timer_t {
  guint id = 0;
  gint64 due = 0;
  GSourceFunc func = nullptr;
} fake_timer;
int redraws = 0;

gint64 fake_clock() { return fake_now; }
guint fake_timeout_add(guint ms, GSourceFunc func, gpointer) {
  // The first id is 1, so a valid id never equals the 0 that stands for no timer in
  // scan.redraw_timer. The due time is in milliseconds, like the clock.
  fake_timer = {fake_timer.id + 1, fake_now + ms, func};
  return fake_timer.id;
}
void fake_timeout_remove(guint id) {
  // A stale id must not cancel a newer timer.
  if (id == fake_timer.id) fake_timer.func = nullptr;
}
// Draws at once, as a frame would, on an image surface.
void counting_draw(GtkWidget* area) {
  // Counts the call, then makes the area paint itself, so the test does not have to wait for a
  // real frame.
  redraws++;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 950, 150);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(area, cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST_F(ScanWindow, RedrawThrottle) {
  // The window is opened with the real hooks, so its first drawing is over before counting starts.
  open();
  fake_now = 1000000;
  fake_timer = {};
  redraws = 0;
  scan_hooks.now_ms = fake_clock;
  scan_hooks.timeout_add = fake_timeout_add;
  scan_hooks.timeout_remove = fake_timeout_remove;
  scan_hooks.queue_draw = counting_draw;

  // The first scan is drawn without delay.
  scan_update(make(87500, 100, {10, 20, 30}));
  EXPECT_EQ(1, redraws);
  redraws = 0;
  // 80 steps of 50 ms make 4000 ms, and one redraw per 500 ms gives the expected 8. In each step a
  // due timer runs before the new value is delivered.
  for (int k = 1; k <= 80; k++) {  // four seconds
    fake_now += 50;
    if (fake_timer.func && fake_now >= fake_timer.due) {
      GSourceFunc f = fake_timer.func;
      // Cleared before the call, since the callback may itself start a timer, which clearing
      // afterwards would lose.
      fake_timer.func = nullptr;
      f(nullptr);
    }
    // The level changes from step to step, running through 20 to 26, so every update has something
    // new to show.
    scan_update_value(87600, 20.0f + k % 7);
  }
  EXPECT_EQ(8, redraws);

  // A redraw for another reason absorbs the pending one.
  redraws = 0;
  fake_now += 50;
  scan_update_value(87600, 21);
  ASSERT_NE(nullptr, fake_timer.func);
  // A forced redraw cancels the waiting timer and draws once, so the same state is not painted a
  // second time shortly after.
  scan_force_redraw();
  EXPECT_EQ(nullptr, fake_timer.func);
  EXPECT_EQ(0u, scan.redraw_timer);
  EXPECT_EQ(1, redraws);
}

TEST_F(ScanWindow, ClosedDuringContinuousScan) {
  open();
  ui_test_connect();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), TRUE);
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  ui_test_feed("U87500=10,87600=20,");
  close_window();
  // The tuner goes on sending after the window is gone. The scans must still be stored, without
  // touching widgets that no longer exist.
  ui_test_feed("U87500=30,87600=40,");
  ui_test_feed("U87500=35,87600=45,");
  EXPECT_EQ((std::vector<float>{35, 45}), levels(scan.data));

  open();
  EXPECT_EQ((std::vector<float>{35, 45}), levels(scan.data));
  // The lock is kept outside the widgets, so a reopened window shows the running state and not a
  // fresh one.
  EXPECT_TRUE(scan.locked);
  EXPECT_FALSE(usable(scan.s_start));
  EXPECT_TRUE(usable(scan.b_start));
  // Discards the request lines from the first Start, so that the next check sees nothing but the
  // Stop line.
  ui_test_commands();
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  EXPECT_EQ(Lines{""}, ui_test_commands()) << "Stop still works";
}

// Opening copies conf into the widgets, closing copies the widgets back. The test goes both ways
// with different values, so a setting that is not carried over shows up.
TEST_F(ScanWindow, SettingsKeptInConf) {
  conf.scan.start = 65750;
  conf.scan.end = 74000;
  conf.scan.step = 30;
  conf.scan.bw = 20;
  conf.scan.relative = TRUE;
  conf.scan.peak_hold = FALSE;
  open();
  EXPECT_EQ(65750, spin(scan.s_start));
  EXPECT_EQ(74000, spin(scan.s_end));
  EXPECT_EQ(30, spin(scan.s_step));
  EXPECT_EQ(20, gtk_combo_box_get_active(GTK_COMBO_BOX(scan.c_bandwidth)));
  EXPECT_TRUE(on(scan.b_relative));
  EXPECT_FALSE(on(scan.b_peakhold));
  EXPECT_FALSE(on(scan.b_continuous));

  set_spin(scan.s_start, 87500);
  set_spin(scan.s_step, 50);
  gtk_combo_box_set_active(GTK_COMBO_BOX(scan.c_bandwidth), 3);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_peakhold), TRUE);
  close_window();
  EXPECT_EQ(nullptr, scan.window);
  EXPECT_EQ(87500, conf.scan.start);
  EXPECT_EQ(50, conf.scan.step);
  EXPECT_EQ(3, conf.scan.bw);
  EXPECT_TRUE(conf.scan.continuous);
  EXPECT_TRUE(conf.scan.peak_hold);
  EXPECT_TRUE(conf.scan.relative);

  conf.scan.bw = 99;  // beyond the list: the initial choice stays
  open();
  EXPECT_EQ(13, gtk_combo_box_get_active(GTK_COMBO_BOX(scan.c_bandwidth)));
}

TEST_F(ScanWindow, KeysGoToTheMainWindowHandlers) {
  open();
  // Looks for a handler with this signal, function and data together; g_signal_handler_find()
  // returns 0 if there is none. Matching the data as well means that a handler connected with
  // another argument does not count.
  auto connected = [](const char* signal, gpointer func, gpointer data) {
    guint id = g_signal_lookup(signal, GTK_TYPE_WIDGET);
    auto mask = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA);
    return g_signal_handler_find(scan.window, mask, id, 0, nullptr, func, data) != 0;
  };
  EXPECT_TRUE(connected("key-press-event", (gpointer)keyboard_press, GINT_TO_POINTER(1)));
  EXPECT_TRUE(connected("key-release-event", (gpointer)keyboard_release, nullptr));
}

TEST_F(ScanWindow, PanelToggle) {
  open();
  EXPECT_TRUE(gtk_widget_get_visible(scan.box_panel));
  gtk_button_clicked(GTK_BUTTON(scan.b_view));
  EXPECT_FALSE(gtk_widget_get_visible(scan.box_panel));
  EXPECT_EQ(">", text_of(scan.l_view));
  gtk_button_clicked(GTK_BUTTON(scan.b_view));
  EXPECT_TRUE(gtk_widget_get_visible(scan.box_panel));
  EXPECT_EQ("<", text_of(scan.l_view));
}

// Click tunes, dragging tunes each point passed, right click toggles a mark.
TEST_F(ScanWindow, Mouse) {
  open();
  ui_test_connect();
  ui_test_feed("T87500");
  tuner_set_reset_request();
  scan_update(make(87500, 100, {10, 20, 30, 40, 50}));
  // Empties the command log, so that what follows comes from the mouse alone.
  ui_test_commands();

  // The press itself carries no useful position; it acts on the point that the last motion stored
  // in scan.hover.
  move_to_point(1);
  EXPECT_EQ(1, scan.hover);
  ui_test_press(scan.area, 1);
  EXPECT_EQ(Lines{"T87600"}, ui_test_commands());
  ui_test_feed("T87600");
  // Staying on the tuned point sends nothing. Moving to point 2 sends 87700, repeating it after
  // the report sends nothing, and the jump to point 4 sends 87900 without the skipped 87800. That
  // leaves exactly two commands.
  move_to_point(1);
  move_to_point(2);
  ui_test_feed("T87700");
  move_to_point(2);
  move_to_point(4);
  EXPECT_EQ((Lines{"T87700", "T87900"}), ui_test_commands());
  release(1);
  ui_test_feed("T87900");
  move_to_point(0);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "released";

  // Point 0 is still hovered, so the mark is set at 87500.
  ui_test_press(scan.area, 3);
  EXPECT_EQ((std::vector<int>{87500}), marks());
  move_to_point(3);
  ui_test_press(scan.area, 3);
  EXPECT_EQ((std::vector<int>{87500, 87800}), marks());
  ui_test_press(scan.area, 3);
  EXPECT_EQ((std::vector<int>{87500}), marks());

  GdkEventCrossing leave{};
  // Leaving clears the hovered point, so the next right click has no frequency to mark.
  scan_leave(scan.area, &leave, nullptr);
  EXPECT_EQ(-1, scan.hover);
  ui_test_press(scan.area, 3);
  EXPECT_EQ((std::vector<int>{87500}), marks()) << "nothing under the pointer";
  EXPECT_EQ(Lines{}, ui_test_commands());
}

// Marks 89400, 93100 and 96800 over a scan of 87.5 to 108 MHz.
struct nav_case_t {
  const char* name;
  int tuned;
  bool next;
  int scan_first, scan_last;
  Lines sent;
};

// Navigation looks at marks within the ends of the scan and wraps around. In "only_visible_marks"
// the scan ends at 95000, which hides 96800, so next from 93100 goes round to 89400.
const nav_case_t nav_cases[] = {
    {"next", 93100, true, 87500, 108000, {"T96800"}},
    {"next_wraps", 96800, true, 87500, 108000, {"T89400"}},
    {"prev", 93100, false, 87500, 108000, {"T89400"}},
    {"prev_wraps", 89400, false, 87500, 108000, {"T96800"}},
    {"next_between", 90000, true, 87500, 108000, {"T93100"}},
    {"prev_below_all_wraps", 88000, false, 87500, 108000, {"T96800"}},
    {"only_visible_marks", 93100, true, 89400, 95000, {"T89400"}},
    {"no_visible_mark", 93100, true, 97000, 108000, {}},
};

class ScanNavigation : public ScanWindow, public testing::WithParamInterface<nav_case_t> {};

TEST_P(ScanNavigation, Tunes) {
  const nav_case_t& c = GetParam();
  set_marks({89400, 93100, 96800});
  open();
  ui_test_connect();
  ui_test_feed(("T" + std::to_string(c.tuned)).c_str());
  tuner_set_reset_request();
  // Two points are enough: the step is the whole width, and visibility depends on the ends, not on
  // a mark being a scan point.
  scan_update(make(c.scan_first, c.scan_last - c.scan_first, {10, 20}));
  scan_update_value(0, 0);  // the scan has ended: the buttons are usable
  ui_test_commands();
  if (c.next)
    scan_try_next();
  else
    scan_try_prev();
  EXPECT_EQ(c.sent, ui_test_commands());
}

INSTANTIATE_TEST_SUITE_P(Marks, ScanNavigation, testing::ValuesIn(nav_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanWindow, NavigationNeedsAScanAndUnlockedButtons) {
  set_marks({89400, 93100, 96800});
  ui_test_connect();
  ui_test_feed("T93100");
  tuner_set_reset_request();
  ui_test_commands();
  // Called directly and not through the scan_try_ functions, to show that these also cope with a
  // missing scan and a closed window.
  scan_next();
  scan_prev();
  EXPECT_EQ(Lines{}, ui_test_commands()) << "no scan";

  open();
  // 87500 + 20500 = 108000, so all three marks are visible and it is the lock alone that stops the
  // key.
  scan_update(make(87500, 20500, {10, 20}));  // running: locked
  scan_try_next();
  EXPECT_EQ(Lines{}, ui_test_commands());
}

struct add_case_t {
  const char* name;
  int first, last, step;
  std::vector<int> before, after;
};

// Both ends are included if the step meets them: every(88000, 108000, 1000) gives 21 values.
std::vector<int> every(int from, int to, int step) {
  std::vector<int> v;
  for (int f = from; f <= to; f += step) v.push_back(f);
  return v;
}

// Marks fall on multiples of the step, not on offsets from the first frequency: a scan from 87550
// starts at 87600. Below zero the start must still round upwards, -250 to -200. Near the top of
// int the last mark is 2147483600; adding another 100 would exceed 2147483647, so the loop must
// end without that overflow.
const add_case_t add_cases[] = {
    {"100k_inside", 87550, 87950, 100, {}, {87600, 87700, 87800, 87900}},
    {"1M_band", 87500, 108000, 1000, {}, every(88000, 108000, 1000)},
    {"ends_included", 87500, 87700, 100, {}, {87500, 87600, 87700}},
    {"present_stay_once", 87550, 87950, 100, {87650, 87700}, {87600, 87650, 87700, 87800, 87900}},
    {"near_int_max",
     2147483000,
     2147483647,
     100,
     {},
     {2147483000, 2147483100, 2147483200, 2147483300, 2147483400, 2147483500, 2147483600}},
    {"negative", -250, 50, 100, {}, {-200, -100, 0}},
};

class ScanMarksAdd : public ScanWindow, public testing::WithParamInterface<add_case_t> {};

TEST_P(ScanMarksAdd, Every) {
  const add_case_t& c = GetParam();
  for (int m : c.before) conf_uniq_int_list_add(&conf.scan.marks, m);
  scan_update(make(c.first, c.last - c.first, {10, 20}));
  scan_marks_add(c.step);
  EXPECT_EQ(c.after, marks());
}

INSTANTIATE_TEST_SUITE_P(Marks, ScanMarksAdd, testing::ValuesIn(add_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanWindow, ClearMarks) {
  set_marks({89300, 89400, 91000, 93100, 93200});
  // Data 0 clears the marks within the scan, data 1 clears all of them. Without a scan the first
  // has no range and leaves the list as it is.
  scan_menu_marks_clear(nullptr, GINT_TO_POINTER(0));
  EXPECT_EQ((std::vector<int>{89300, 89400, 91000, 93100, 93200}), marks()) << "no scan";
  // 89400 + 3700 = 93100, so marks sit exactly on both ends and go too, while 89300 and 93200 just
  // outside stay.
  scan_update(make(89400, 3700, {10, 20}));
  scan_menu_marks_clear(nullptr, GINT_TO_POINTER(0));
  EXPECT_EQ((std::vector<int>{89300, 93200}), marks());
  drop_records();
  scan_menu_marks_clear(nullptr, GINT_TO_POINTER(1));
  EXPECT_EQ(std::vector<int>{}, marks());
}

TEST_F(ScanWindow, MarksToScheduler) {
  conf.scheduler.count = 1;
  // Allocated with GLib because these arrays are released with g_free() by the fixture. The
  // existing entry, 87600 with 30, must survive the additions with its own timeout.
  conf.scheduler.freqs = g_new(gint, 1);
  conf.scheduler.timeouts = g_new(gint, 1);
  conf.scheduler.freqs[0] = 87600;
  conf.scheduler.timeouts[0] = 30;
  conf.scheduler.default_timeout = 45;
  // 80000 and 109000 lie outside the scan used below and must not reach the scheduler.
  set_marks({80000, 89400, 93100, 96800, 109000});
  open();

  scan_menu_marks_scheduler();
  ASSERT_EQ(1u, ui_test_messages().size()) << "no scan";
  EXPECT_EQ("There are no visible marks that can be added to the scheduler.",
            ui_test_messages()[0].text);
  EXPECT_EQ(1u, conf.scheduler.count);

  scan_update(make(87500, 20500, {10, 20}));
  // The empty text makes answer_dialog() cancel. The offered value must be the configured default,
  // 45, and nothing may be added or opened.
  answer_t cancel{"Scheduler", ""};
  g_timeout_add(10, answer_dialog, &cancel);
  scan_menu_marks_scheduler();
  EXPECT_TRUE(cancel.answered);
  EXPECT_EQ(45, cancel.offered);
  EXPECT_EQ(1u, conf.scheduler.count);
  EXPECT_TRUE(settings_pages.empty());

  answer_t ok{"Scheduler", "10"};
  g_timeout_add(10, answer_dialog, &ok);
  scan_menu_marks_scheduler();
  ASSERT_TRUE(ok.answered);
  // An ASSERT, because the next checks read four elements from each array.
  ASSERT_EQ(4u, conf.scheduler.count);
  EXPECT_EQ((std::vector<int>{87600, 89400, 93100, 96800}),
            std::vector<int>(conf.scheduler.freqs, conf.scheduler.freqs + 4));
  EXPECT_EQ((std::vector<int>{30, 10, 10, 10}),
            std::vector<int>(conf.scheduler.timeouts, conf.scheduler.timeouts + 4));
  // After adding, the settings are opened once, at page 8. The hook records that instead of
  // showing the window.
  EXPECT_EQ(std::vector<int>{8}, settings_pages);
}

TEST_F(ScanWindow, CustomStep) {
  open();
  scan_update(make(87500, 20500, {10, 20}));
  answer_t ok{"Frequency marks", "5000"};
  g_timeout_add(10, answer_dialog, &ok);
  scan_menu_marks_add_custom();
  ASSERT_TRUE(ok.answered);
  // The dialog proposes 2000. The typed 5000 must win, which gives the multiples from 90000 to
  // 105000 within 87500 to 108000.
  EXPECT_EQ(2000, ok.offered);
  EXPECT_EQ((std::vector<int>{90000, 95000, 100000, 105000}), marks());

  answer_t cancel{"Frequency marks", ""};
  g_timeout_add(10, answer_dialog, &cancel);
  set_marks({});
  scan_menu_marks_add_custom();
  EXPECT_TRUE(cancel.answered);
  EXPECT_EQ(std::vector<int>{}, marks());
}

TEST_F(ScanWindow, ClearTheScan) {
  // Runs with the window closed and no records, so it must manage without either.
  scan_menu_clear();  // nothing to clear
  open();
  set_marks({87600});
  scan_update(make(87500, 100, {10, 20}));
  // The second matching scan is needed for a peak record to exist, so that clearing has all three
  // records to drop. Marks are not part of the scan and stay.
  scan_update(make(87500, 100, {10, 20}));
  gtk_button_clicked(GTK_BUTTON(scan.b_hold));
  ASSERT_TRUE(scan.peak && scan.hold);
  scan_menu_clear();
  EXPECT_EQ(nullptr, scan.data);
  EXPECT_EQ(nullptr, scan.peak);
  EXPECT_EQ(nullptr, scan.hold);
  EXPECT_FALSE(on(scan.b_hold));
  EXPECT_EQ(std::vector<int>{87600}, marks());
}

// Searches the direct children, not submenus, and returns null if no label matches. The returned
// widget stays owned by the menu.
GtkWidget* menu_item(GtkWidget* menu, const char* label) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* found = nullptr;
  for (GList* l = children; l; l = l->next) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
    if (text && std::string(text) == label) found = GTK_WIDGET(l->data);
  }
  g_list_free(children);
  return found;
}

TEST_F(ScanWindow, Menus) {
  open();
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_presets, "OIRT (65750 - 74000 / 30)")));
  EXPECT_EQ((std::vector<int>{65750, 74000, 30}),
            (std::vector<int>{spin(scan.s_start), spin(scan.s_end), spin(scan.s_step)}));
  gtk_menu_item_activate(
      GTK_MENU_ITEM(menu_item(scan.menu_presets, "CCIR (87500 - 108000 / 100)")));
  EXPECT_EQ((std::vector<int>{87500, 108000, 100}),
            (std::vector<int>{spin(scan.s_start), spin(scan.s_end), spin(scan.s_step)}));

  // Both options were set to TRUE in SetUp(), so one activation each must turn them off.
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_scan, "Update interactively")));
  EXPECT_FALSE(conf.scan.update);
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_scan, "Mark tuned frequency")));
  EXPECT_FALSE(conf.scan.mark_tuned);

  scan_update(make(87500, 20500, {10, 20}));
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_scan, "Add every 1 MHz")));
  // From 88000 to 108000 in steps of 1000 there are 21 marks. The 100 kHz step then covers 20500 /
  // 100 + 1 = 206 frequencies, the 21 among them, which must not be counted twice.
  EXPECT_EQ(21u, marks().size());
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_scan, "Add every 100 kHz")));
  EXPECT_EQ(206u, marks().size());
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_scan, "Clear all marks")));
  EXPECT_EQ(0u, marks().size());
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(scan.menu_scan, "Clear the scan")));
  EXPECT_EQ(nullptr, scan.data);
}

}  // namespace
