/*
 * Checks the built main window against tables of expected structure, text and style, then calls
 * its handlers directly to check their behaviour. The suite builds one window, and the tests share
 * it together with the global ui, conf and tuner records, so a setting changed by one test is
 * visible to the next. Values that start-up put into the tuner record are copied aside before the
 * tests run, because later tests clear and feed that record. Behaviour tests feed tuner lines or
 * connect through the support helpers, then read back labels, questions, commands or the settings
 * file.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-connect.h"
#include "ui-meter.h"
#include "ui-tuner-update.h"
#include "ui-window.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// What start-up left in the tuner record, before any test touched it.
struct startup_state {
  // Field order matters: the record is filled by position in SetUpTestSuite, and two swapped ints
  // would compile without complaint.
  int volume, squelch, daa, agc, deemphasis, antenna, rfgain, ifgain, mode, filter;
  // Index of the selected bandwidth row and the number of rows, read from the combo box and not
  // from the tuner record.
  int bw_active, bw_rows;
} startup;

// Raised by the quit hook and not reset between tests, so a test has to compare it with a value
// taken beforehand.
int quits = 0;

// Adds the start-up snapshot and the quit counter to the shared UI fixture.
class UiWindow : public UiTest {
 protected:
  // Runs once before the first test of the suite. The snapshot has to be taken here, as tests may
  // run in any order or singly.
  static void SetUpTestSuite() {
    // The settings given here differ from zero so that their arrival in the tuner record can be
    // told from an untouched field: volume 70 and antenna offset 25 are looked for again in the
    // start-up test.
    have_window = ui_test_start([] {
      conf.tuner.volume = 70;
      conf.tuner.agc = 1;
      conf.tuner.deemphasis = 1;
      conf.tuner.rfgain = TRUE;
      conf.antenna.ant_offset[2] = 25;
    });
    // Without a window the widget pointers below cannot be used, so the snapshot and the hook are
    // left out.
    if (!have_window) return;
    // A null parent iterator makes the last call count the top-level rows, which for a flat combo
    // list is its full length.
    startup = {
        tuner.volume,
        tuner.squelch,
        tuner.daa,
        tuner.agc,
        tuner.deemphasis,
        tuner.antenna,
        tuner.rfgain,
        tuner.ifgain,
        tuner.mode,
        tuner.filter,
        gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_bw)),
        gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(ui.c_bw)), nullptr)};
    // Counts requests to leave the main loop, so that closing can be tested while the test program
    // goes on.
    ui_quit_hook = [] { quits++; };
  }

  // The clock as its timer would write it now.
  static std::string clock_now() {
    // A status message may still have a timeout pending. It is removed first so that it cannot
    // fire later on, and the id is tested because GLib complains about removing source 0.
    if (ui.clock_timeout) g_source_remove(ui.clock_timeout);
    ui_update_clock(ui.l_clock);
    return text_of(ui.l_clock);
  }
};

// The packing of one child in its box. The members have GTK's own types because their addresses
// are handed to a variadic getter, which writes through them unchecked.
struct packing {
  gboolean expand, fill;
  guint padding;
};

// Packing belongs to the parent and child together, so it is asked of the parent. The child must
// already sit in a box, as other containers lack these child properties.
packing packing_of(GtkWidget* child) {
  packing p{};
  gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(child)), child, "expand", &p.expand,
                          "fill", &p.fill, "padding", &p.padding, nullptr);
  return p;
}

// Gives an empty string for a button without an image or with an image that has no icon name. The
// name stays owned by the image, so it is copied and not freed.
std::string icon_of(GtkWidget* button) {
  GtkWidget* image = gtk_button_get_image(GTK_BUTTON(button));
  const char* name = nullptr;
  if (image) gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
  return name ? name : "";
}

// Compares the snapshot, not the live record, for the values that other tests may have changed by
// now.
TEST_F(UiWindow, StartUpCopiesTheControlsIntoTheTunerRecord) {
  EXPECT_EQ(70, startup.volume);
  EXPECT_EQ(0, startup.squelch);
  EXPECT_EQ(0, startup.daa);
  EXPECT_EQ(1, startup.agc);
  EXPECT_EQ(1, startup.deemphasis);
  EXPECT_EQ(0, startup.antenna);
  EXPECT_EQ(1, startup.rfgain);
  EXPECT_EQ(0, startup.ifgain);
  EXPECT_EQ(0, startup.mode);
  // Auto has no filter number: rows 0 to 28 are the 29 filters, and row 29, the selected one, is
  // stored as -1.
  EXPECT_EQ(-1, startup.filter);
  EXPECT_EQ(30, startup.bw_rows) << "29 filters and auto";
  EXPECT_EQ(29, startup.bw_active) << "auto selected";
  EXPECT_EQ(25, tuner.offset[2]) << "antenna offsets from the settings";
  EXPECT_STREQ("TUVEX", gtk_window_get_title(GTK_WINDOW(ui.window)));
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(ui.window)));
}

// Each table row names a child, the parent it must have, its index among that parent's children
// and its packing. Inserting a widget shifts the positions of those after it, so the table has to
// change along with the layout.
TEST_F(UiWindow, RowsArePackedInOrder) {
  struct {
    const char* name;
    GtkWidget* child;
    GtkWidget* parent;
    // Counted from 0 over the parent's children. Gaps are allowed: box_indicators lists 1 and then
    // 5, leaving its children 2 to 4 unchecked here.
    int position;
    packing p;
  } rows[] = {
      {"header", ui.box_header, ui.box_main, 0, {FALSE, TRUE, 0}},
      {"middle", ui.box_middle, ui.box_main, 1, {TRUE, TRUE, 0}},
      {"rt 0", ui.event_rt[0], ui.box_main, 2, {FALSE, FALSE, 0}},
      {"rt 1", ui.event_rt[1], ui.box_main, 3, {FALSE, FALSE, 0}},
      {"clock", ui.l_clock, ui.box_main, 4, {FALSE, FALSE, 0}},
      {"volume", ui.b_volume, ui.box_header, 0, {FALSE, FALSE, 0}},
      {"squelch", ui.b_squelch, ui.box_header, 1, {FALSE, FALSE, 0}},
      {"band", ui.event_band, ui.box_header, 2, {TRUE, FALSE, 4}},
      {"freq", ui.event_freq, ui.box_header, 3, {TRUE, FALSE, 6}},
      {"pi", ui.event_pi, ui.box_header, 4, {TRUE, FALSE, 5}},
      {"ps", ui.event_ps, ui.box_header, 5, {TRUE, FALSE, 0}},
      {"left", ui.box_left, ui.box_middle, 0, {TRUE, TRUE, 0}},
      {"af", ui.box_af, ui.box_middle, 1, {FALSE, FALSE, 0}},
      {"tune", ui.box_tune, ui.box_left, 0, {FALSE, FALSE, 0}},
      {"align", ui.hs_align, ui.box_left, 1, {TRUE, TRUE, 0}},
      {"interference", ui.box_interference, ui.box_left, 2, {FALSE, TRUE, 0}},
      {"signal", ui.box_signal, ui.box_left, 3, {TRUE, TRUE, 0}},
      {"indicators", ui.box_indicators, ui.box_left, 4, {FALSE, TRUE, 0}},
      {"row 1", ui.box_row1, ui.box_left, 5, {FALSE, TRUE, 0}},
      {"row 2", ui.box_row2, ui.box_left, 6, {FALSE, TRUE, 0}},
      {"scan", ui.b_scan, ui.box_tune, 0, {TRUE, TRUE, 0}},
      {"back", ui.b_tune_back, ui.box_tune, 1, {TRUE, TRUE, 0}},
      {"entry", ui.e_freq, ui.box_tune, 2, {FALSE, FALSE, 0}},
      {"reset", ui.b_tune_reset, ui.box_tune, 3, {TRUE, TRUE, 0}},
      {"graph", ui.graph, ui.box_signal, 0, {TRUE, TRUE, 0}},
      {"bar", ui.p_signal, ui.box_signal, 1, {FALSE, FALSE, 0}},
      {"st", ui.event_st, ui.box_indicators, 0, {TRUE, TRUE, 3}},
      {"rds", ui.l_rds, ui.box_indicators, 1, {TRUE, TRUE, 3}},
      {"pty", ui.l_pty, ui.box_indicators, 5, {TRUE, TRUE, 3}},
      {"sig", ui.event_sig, ui.box_indicators, 6, {TRUE, TRUE, 2}},
      {"tools", ui.box_tools, ui.box_row1, 0, {FALSE, FALSE, 0}},
      {"agc label", ui.l_agc, ui.box_row1, 1, {TRUE, TRUE, 0}},
      {"agc", ui.c_agc, ui.box_row1, 2, {TRUE, TRUE, 0}},
      {"rf", ui.x_rf, ui.box_row1, 3, {FALSE, FALSE, 0}},
      {"deemph label", ui.l_deemph, ui.box_row2, 0, {FALSE, FALSE, 0}},
      {"deemph", ui.c_deemph, ui.box_row2, 1, {TRUE, TRUE, 0}},
      {"antenna", ui.c_ant, ui.box_row2, 2, {TRUE, TRUE, 0}},
      {"rotator", ui.box_rotator, ui.box_row2, 3, {TRUE, TRUE, 0}},
      {"bw label", ui.l_bw, ui.box_row2, 4, {TRUE, TRUE, 0}},
      {"bw", ui.c_bw, ui.box_row2, 5, {TRUE, TRUE, 0}},
      {"if", ui.x_if, ui.box_row2, 6, {FALSE, FALSE, 0}},
      {"cw", ui.b_cw, ui.box_rotator, 0, {TRUE, TRUE, 0}},
      {"ccw", ui.b_ccw, ui.box_rotator, 1, {TRUE, TRUE, 0}},
  };
  for (auto& r : rows) {
    // Fatal, because the index and the packing below mean nothing if the child sits in another box
    // or in none.
    ASSERT_EQ(r.parent, gtk_widget_get_parent(r.child)) << r.name;
    // The list is a fresh copy that must be freed, while the widgets in it still belong to the
    // box. g_list_index gives -1 for a child that is absent, which matches no expected position.
    GList* children = gtk_container_get_children(GTK_CONTAINER(r.parent));
    EXPECT_EQ(r.position, g_list_index(children, r.child)) << r.name;
    g_list_free(children);
    packing p = packing_of(r.child);
    EXPECT_EQ(r.p.expand, p.expand) << r.name;
    EXPECT_EQ(r.p.fill, p.fill) << r.name;
    EXPECT_EQ(r.p.padding, p.padding) << r.name;
  }
  GList* steps = gtk_container_get_children(GTK_CONTAINER(ui.box_tune));
  // Four children from the table (scan, back, entry, reset) and six step buttons make ten. The
  // check is fatal since the loop reads children 4 to 9: i = 2 reads child 6, which must be
  // labelled 50.
  ASSERT_EQ(10u, g_list_length(steps));
  const char* labels[] = {"5", "10", "50", "100", "200", "300"};
  for (int i = 0; i < 6; i++)
    EXPECT_STREQ(labels[i], gtk_button_get_label(GTK_BUTTON(g_list_nth_data(steps, 4 + i))));
  g_list_free(steps);
  EXPECT_TRUE(gtk_box_get_homogeneous(GTK_BOX(ui.box_tools)));
  EXPECT_TRUE(gtk_box_get_homogeneous(GTK_BOX(ui.box_interference)));
  EXPECT_EQ(2, gtk_box_get_spacing(GTK_BOX(ui.box_main)));
  EXPECT_EQ(2u, gtk_container_get_border_width(GTK_CONTAINER(ui.box_main)));
  EXPECT_EQ(1u, gtk_container_get_border_width(GTK_CONTAINER(ui.event_inner)));
  EXPECT_EQ(3, gtk_box_get_spacing(GTK_BOX(ui.box_row1)));
}

// Checks the style class, the reserved width and the alignment of the labels, and then the entry,
// the bars and the event boxes.
TEST_F(UiWindow, LabelsStylesAndWidths) {
  struct {
    const char* name;
    GtkWidget* label;
    const char* css_class;
    // In characters; -1 is GTK's value for a width that has not been set.
    int width;
    float xalign;  // negative: not set
  } labels[] = {
      {"band", ui.l_band, "tuvex-header", -1, -1}, {"freq", ui.l_freq, "tuvex-header", 7, 1.0},
      {"pi", ui.l_pi, "tuvex-header", 5, 0.0},     {"ps", ui.l_ps, "tuvex-header", 10, 0.0},
      {"st", ui.l_st, "tuvex-status", -1, 0.0},    {"rds", ui.l_rds, "tuvex-status", -1, 0.0},
      {"tp", ui.l_tp, "tuvex-status", -1, -1},     {"pty", ui.l_pty, "tuvex-status", 8, 0.0},
      {"sig", ui.l_sig, "tuvex-status", 12, 1.0},  {"rt 0", ui.l_rt[0], "tuvex-rt", 66, 0.0},
      {"rt 1", ui.l_rt[1], "tuvex-rt", 66, 0.0},   {"af", ui.l_af, "tuvex-title", -1, -1},
  };
  for (auto& l : labels) {
    EXPECT_TRUE(has_class(l.label, l.css_class)) << l.name;
    // Some of these widgets are the program's own drawn text and not a GtkLabel, and GTK's label
    // getters would reject them, so the matching getter is chosen for each widget.
    bool drawn = ui_is_text(l.label);
    EXPECT_EQ(l.width, drawn ? ui_text_get_width_chars(l.label)
                             : gtk_label_get_width_chars(GTK_LABEL(l.label)))
        << l.name;
    // The expected alignments 0 and 1 have exact float values, so plain equality is enough.
    if (l.xalign >= 0) {
      EXPECT_EQ(l.xalign,
                drawn ? ui_text_get_xalign(l.label) : gtk_label_get_xalign(GTK_LABEL(l.label)))
          << l.name;
    }
  }
  EXPECT_TRUE(has_class(ui.e_freq, "tuvex-entry"));
  // The entry takes at most 7 characters but is 8 wide, which leaves room for one more than can be
  // typed.
  EXPECT_EQ(7, gtk_entry_get_max_length(GTK_ENTRY(ui.e_freq)));
  EXPECT_EQ(8, gtk_entry_get_width_chars(GTK_ENTRY(ui.e_freq)));
  for (GtkWidget* b : {ui.b_scan, ui.b_tune_back, ui.b_tune_reset})
    EXPECT_TRUE(has_class(b, "tuvex-tune"));
  EXPECT_TRUE(has_class(ui.p_cci, "tuvex-cci"));
  EXPECT_TRUE(has_class(ui.p_aci, "tuvex-aci"));
  EXPECT_TRUE(has_class(ui.p_signal, "tuvex-signal"));
  EXPECT_TRUE(has_class(ui.hs_align, "tuvex-align"));
  EXPECT_EQ("  AF:  ", text_of(ui.l_af));
  EXPECT_EQ("↔", text_of(ui.l_tune_back));
  // An event box without a visible window still receives input but paints no background of its own
  // over the header or status row.
  for (GtkWidget* e : {ui.event_band, ui.event_freq, ui.event_st, ui.event_sig, ui.event_rt[0]})
    EXPECT_FALSE(gtk_event_box_get_visible_window(GTK_EVENT_BOX(e)));
}

// A class name on a widget proves little by itself, so this reads the computed style to show that
// the sheet was loaded and its rules match.
TEST_F(UiWindow, StyleSheetReachesTheClasses) {
  struct {
    GtkWidget* widget;
    int size_pt;
  } fonts[] = {{ui.l_freq, 20}, {ui.l_sig, 14}, {ui.l_rt[0], 10}, {ui.l_af, 11}, {ui.e_freq, 10}};
  for (auto f : fonts) {
    // Asked for the widget's current state, so rules that depend on the state count as they do on
    // screen.
    GtkStyleContext* style = gtk_widget_get_style_context(f.widget);
    PangoFontDescription* font = nullptr;
    // The getter hands over a copy of the font description, which is why the loop frees it.
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("DejaVu Sans Mono,monospace", pango_font_description_get_family(font));
    // Pango keeps sizes in units of 1/1024 point, so 20 points must read back as 20480.
    EXPECT_EQ(f.size_pt * PANGO_SCALE, pango_font_description_get_size(font));
    pango_font_description_free(font);
  }
  GtkStyleContext* style = gtk_widget_get_style_context(ui.l_af);
  // Starts at 1, so a read that stored nothing would fail the comparison with 0.5.
  double opacity = 1;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "opacity", &opacity, nullptr);
  EXPECT_DOUBLE_EQ(0.5, opacity);
}

TEST_F(UiWindow, TooltipsIconsAndFocus) {
  struct {
    GtkWidget* widget;
    const char* tooltip;
  } tips[] = {
      {ui.b_scan, "Spectral scan"},
      {ui.b_tune_back, "Tune back to the previous frequency"},
      {ui.b_tune_reset, "Reset the frequency to a nearest channel"},
      {ui.l_st, "19kHz stereo pilot indicator"},
      {ui.l_rds, "RDS indicator"},
      {ui.l_tp, "RDS Traffic Programme flag"},
      {ui.l_ta, "RDS Traffic Announcement flag"},
      {ui.l_ms, "RDS Music/Speech flag"},
      {ui.l_pty, "RDS Programme Type (PTY)"},
      {ui.l_sig, "max / current signal level"},
      {ui.b_connection, "Connect"},
      {ui.b_pattern, "Antenna pattern"},
      {ui.b_settings, "Settings"},
      {ui.b_scheduler, "Scheduler"},
      {ui.b_rdsspy, "RDS Spy Link"},
      {ui.b_ontop, "Stay on top"},
      {ui.b_cw, "Rotate antenna clockwise"},
      {ui.b_ccw, "Rotate antenna counterclockwise"},
      {ui.l_bw, "FIR digital filter -3dB bandwidth"},
  };
  for (auto t : tips) {
    // The text is a new string that must be freed, or null when no tooltip is set. EXPECT_STREQ
    // reports a null as a mismatch, and g_free accepts it.
    char* text = gtk_widget_get_tooltip_text(t.widget);
    EXPECT_STREQ(t.tooltip, text);
    g_free(text);
  }

  struct {
    GtkWidget* button;
    const char* icon;
  } icons[] = {{ui.b_connection, "tuvex-connect"}, {ui.b_pattern, "tuvex-pattern"},
               {ui.b_settings, "tuvex-settings"},  {ui.b_scheduler, "tuvex-scheduler"},
               {ui.b_rdsspy, "tuvex-rdsspy"},      {ui.b_ontop, "tuvex-top"},
               {ui.b_scan, "tuvex-scan"}};
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  // A button can carry an icon name that no theme knows, so the name and its presence in the theme
  // are checked separately.
  for (auto i : icons) {
    EXPECT_EQ(i.icon, icon_of(i.button));
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, i.icon)) << i.icon << " from the resource";
  }
  // These names are missing from the button table above, so just their presence in the theme is
  // tested.
  for (const char* name : {"tuvex", "tuvex-squelch-on", "tuvex-squelch-off", "tuvex-squelch-st"})
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, name)) << name;
  EXPECT_TRUE(GTK_IS_TOGGLE_BUTTON(ui.b_connection));
  EXPECT_FALSE(GTK_IS_TOGGLE_BUTTON(ui.b_settings));

  // With focus on click turned off, a mouse click on one of these leaves the keyboard focus where
  // it was.
  for (GtkWidget* w : {ui.b_scan, ui.b_tune_back, ui.b_tune_reset, ui.b_connection, ui.b_pattern,
                       ui.b_settings, ui.b_scheduler, ui.b_rdsspy, ui.b_ontop, ui.b_cw, ui.b_ccw,
                       ui.c_agc, ui.c_deemph, ui.c_ant, ui.c_bw})
    EXPECT_FALSE(gtk_widget_get_focus_on_click(w)) << G_OBJECT_TYPE_NAME(w);
  EXPECT_FALSE(gtk_widget_get_can_focus(ui.af_view));
}

TEST_F(UiWindow, ComboEntriesAndRotatorLabels) {
  // Collects column 0 of a combo's model from top to bottom. An empty model gives an empty list,
  // because fetching the first iterator already fails.
  auto texts = [](GtkWidget* combo) {
    std::vector<std::string> rows;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      char* text = nullptr;
      // The -1 ends the column list, and the string returned is a copy to be freed. A null is
      // turned into an empty string, since a std::string cannot be built from one.
      gtk_tree_model_get(model, &iter, 0, &text, -1);
      rows.emplace_back(text ? text : "");
      g_free(text);
    }
    return rows;
  };
  // Comparing whole lists checks the order and the count too, which matters because a choice is
  // stored in the tuner record as a number.
  EXPECT_EQ((Lines{"highest", "high", "medium", "low"}), texts(ui.c_agc));
  EXPECT_EQ((Lines{"50 µs", "75 µs", "0 µs"}), texts(ui.c_deemph));
  EXPECT_EQ((Lines{"Ant A", "Ant B", "Ant C", "Ant D"}), texts(ui.c_ant));
  Lines bw = texts(ui.c_bw);
  // Fatal because index 29 is read below; it must be the last row, after the filters at 0 to 28.
  ASSERT_EQ(30u, bw.size());
  EXPECT_EQ("309 kHz", bw[0]);
  EXPECT_EQ("55 kHz", bw[18]);
  EXPECT_EQ("auto", bw[29]);
  EXPECT_EQ("↻", text_of(ui.l_cw));
  EXPECT_EQ("↺", text_of(ui.l_ccw));
  EXPECT_EQ("RF+", std::string(gtk_button_get_label(GTK_BUTTON(ui.x_rf))));
  EXPECT_FALSE(gtk_widget_get_visible(ui.l_deemph)) << "four antennas: the selector shows";
}

// The view holds two columns, and the one titled ID is kept hidden, so the user sees a single
// column of frequencies.
TEST_F(UiWindow, AfListIsAVerticalColumnByDefault) {
  ASSERT_TRUE(GTK_IS_TREE_VIEW(ui.af_view));
  GtkTreeView* view = GTK_TREE_VIEW(ui.af_view);
  EXPECT_FALSE(gtk_tree_view_get_headers_visible(view));
  EXPECT_TRUE(gtk_tree_view_get_activate_on_single_click(view));
  ASSERT_EQ(2u, gtk_tree_view_get_n_columns(view));
  EXPECT_STREQ("ID", gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, 0)));
  EXPECT_FALSE(gtk_tree_view_column_get_visible(gtk_tree_view_get_column(view, 0)));
  EXPECT_STREQ("FREQ", gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, 1)));
  EXPECT_EQ(ui.af_scroll, gtk_widget_get_parent(ui.af_view));
  GtkPolicyType h, v;
  gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(ui.af_scroll), &h, &v);
  // The list may grow a vertical scroll bar when needed, but it must fit its width, as horizontal
  // scrolling is off.
  EXPECT_EQ(GTK_POLICY_NEVER, h);
  EXPECT_EQ(GTK_POLICY_AUTOMATIC, v);
}

// Visibility here is the widget's own flag, whatever its ancestors do, so it shows the choice made
// from the settings.
TEST_F(UiWindow, RowsShownByDefaultSettings) {
  EXPECT_FALSE(gtk_widget_get_visible(ui.hs_align)) << "alignment hidden unless asked for";
  EXPECT_TRUE(gtk_widget_get_visible(ui.box_interference));
  EXPECT_TRUE(gtk_widget_get_visible(ui.event_rt[0]));
  EXPECT_TRUE(gtk_widget_get_visible(ui.event_rt[1]));
  EXPECT_TRUE(gtk_widget_get_visible(ui.l_clock));
  EXPECT_TRUE(gtk_widget_get_visible(ui.graph));
  EXPECT_FALSE(gtk_widget_get_visible(ui.p_signal)) << "the graph, not the bar";
}

TEST_F(UiWindow, ClockWithOnlineCountsAndGuestMark) {
  // Matches the shape of date and time and not the value, so the test does not depend on when it
  // runs.
  const std::string time = R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)";
  struct {
    bool utc;
    // The line fed to the tuner parser, or null for none. "o3,1" must show as 3 (+1), while a
    // second count of 0, as in "o2,0", drops the bracket.
    const char* online;
    bool guest;
    std::string pattern;
  } cases[] = {
      {true, nullptr, false, time + " UTC"},
      {false, nullptr, false, time + " LT"},
      {true, "o1", false, "Online: 1  \\|  " + time + " UTC"},
      {true, "o3,1", false, R"(Online: 3 \(\+1\)  \|  )" + time + " UTC"},
      {true, "o3,1", true, R"(Online: 3 \(\+1\)  \|  )" + time + R"( UTC  \(guest\))"},
      {false, "o2,0", true, "Online: 2  \\|  " + time + R"( LT  \(guest\))"},
  };
  for (auto& c : cases) {
    // Counts and the guest mark live in the tuner record, so it is cleared first; otherwise one
    // case would decide the text of the next.
    tuner_clear_all();
    conf.interface.utc = c.utc;
    if (c.online) ui_test_feed(c.online);
    if (c.guest) ui_test_feed("a1");
    std::string text = clock_now();
    // regex_match needs the whole text to fit, so a stray count or a guest mark in a case without
    // one fails as well.
    EXPECT_TRUE(std::regex_match(text, std::regex(c.pattern))) << text;
  }
  // Relies on the last case being a guest one. The bold tags are lost in the plain text, so the
  // markup is read instead.
  EXPECT_NE(std::string::npos, markup_of(ui.l_clock).find("<b>(guest)</b>"));
  // The settings are shared by the suite, so the time zone choice is put back.
  conf.interface.utc = TRUE;
}

// The format's own tags must survive as markup while the arguments are escaped: %d becomes 3
// inside the bold tags, and <&> becomes &lt;&amp;&gt;.
TEST_F(UiWindow, StatusMessageStaysUntilTheClockReturns) {
  ui_status(3000, "Preset <b>F%d</b> has been stored. %s", 3, "<&>");
  EXPECT_EQ("Preset <b>F3</b> has been stored. &lt;&amp;&gt;", markup_of(ui.l_clock));
  GSource* source = g_main_context_find_source_by_id(nullptr, ui.clock_timeout);
  ASSERT_NE(nullptr, source);
  // Ready time and clock are both monotonic microseconds, so 3000 ms is 3000000. Some time has
  // passed since the message was set, so the rest may be a little less, down to 2900000, but not
  // more.
  gint64 due = g_source_get_ready_time(source) - g_get_monotonic_time();
  EXPECT_GT(due, 2900 * 1000);
  EXPECT_LE(due, 3000 * 1000);
  // Drops the pending timeout and redraws at once, which spares the test a wait of three seconds.
  clock_now();
  EXPECT_EQ(std::string::npos, text_of(ui.l_clock).find("Preset"));
}

TEST_F(UiWindow, ConnectButtonShowsTheStateWithoutActing) {
  connect_button(TRUE);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  char* tooltip = gtk_widget_get_tooltip_text(ui.b_connection);
  EXPECT_STREQ("Disconnect", tooltip);
  g_free(tooltip);
  // Made insensitive by hand, so that the next call has to enable it again as well as release it
  // and change its tooltip.
  gtk_widget_set_sensitive(ui.b_connection, FALSE);
  ui_update_disconnected();
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  tooltip = gtk_widget_get_tooltip_text(ui.b_connection);
  EXPECT_STREQ("Connect", tooltip);
  g_free(tooltip);
}

// The question is expected just when a link is up and confirmation is switched on. Closing is
// stopped in one case: the question was asked and the answer was no.
TEST_F(UiWindow, ClosingWritesTheSettingsAndAsksOnlyWhenConnected) {
  struct {
    bool connected, confirm, answer;
    bool asked, closes;
  } cases[] = {
      {false, true, false, false, true},
      {true, false, false, false, true},
      {true, true, false, true, false},
      {true, true, true, true, true},
  };
  // Raised before each use, so the four cases write 12 to 15. A file left by an earlier case would
  // hold the wrong number.
  int volume = 11;
  for (auto c : cases) {
    if (c.connected) ui_test_connect();
    conf.interface.disconnect_confirm = c.confirm;
    ui_test_answer = c.answer;
    // Questions pile up in a shared list, so those of the previous case are dropped before this
    // one is judged.
    ui_test_questions().clear();
    conf.tuner.volume = ++volume;
    // A delete-event handler returns TRUE to keep the window open, hence the inverted comparison
    // with closes.
    gboolean stays = ui_delete_event(ui.window, nullptr, nullptr);
    EXPECT_EQ(!c.closes, static_cast<bool>(stays));
    EXPECT_EQ(c.asked ? Lines{"Tuner is currently connected.\nAre you sure you want to quit?"}
                      : Lines{},
              ui_test_questions());

    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(
        g_key_file_load_from_file(file, ui_test_conf_path().c_str(), G_KEY_FILE_NONE, nullptr));
    // A missing key would read as 0, which is none of the volumes used here.
    EXPECT_EQ(volume, g_key_file_get_integer(file, "tuner", "volume", nullptr))
        << "written before the question, whatever the answer";
    g_key_file_unref(file);
    ui_test_disconnect();
  }
  // Leaves confirmation off for the tests that follow.
  conf.interface.disconnect_confirm = FALSE;
}

// The function must pass the answer through unchanged and ask again on the second call, so the
// same question is listed twice.
TEST_F(UiWindow, DisconnectQuestion) {
  ui_test_answer = false;
  EXPECT_FALSE(ui_dialog_confirm_disconnect());
  ui_test_answer = true;
  EXPECT_TRUE(ui_dialog_confirm_disconnect());
  EXPECT_EQ((Lines{"Are you sure you want to disconnect?", "Are you sure you want to disconnect?"}),
            ui_test_questions());
}

// Calls the destroy handler by hand on the same window, first with a link and then without.
TEST_F(UiWindow, DestroyEndsTheLinkAndTheLoop) {
  ui_test_connect();
  // Other tests may have counted quits already, so the checks below look at the difference.
  int before = quits;
  ui_destroy(ui.window, nullptr);
  EXPECT_EQ(Lines{"X"}, ui_test_commands());
  ui_test_disconnect();  // waits for the reader thread to report its end
  EXPECT_EQ(nullptr, tuner.thread);
  EXPECT_EQ(before + 1, quits);

  ui_destroy(ui.window, nullptr);
  EXPECT_EQ(before + 2, quits) << "without a link it only leaves the loop";
}

TEST_F(UiWindow, MovesAreRemembered) {
  gtk_window_move(GTK_WINDOW(ui.window), 40, 30);
  // Just the type is filled in. The position in the event stays 0 and is not what the settings are
  // compared with.
  GdkEventConfigure event{};
  event.type = GDK_CONFIGURE;
  ui_window_event(ui.window, &event, nullptr);
  int x, y;
  // A window manager may place the window elsewhere than at 40, 30, so the position GTK reports is
  // the reference.
  gtk_window_get_position(GTK_WINDOW(ui.window), &x, &y);
  EXPECT_EQ(x, conf.window.x);
  EXPECT_EQ(y, conf.window.y);
}

// The file name contains characters that are special in markup. They must come out as entities, or
// Pango could not parse the dialog text.
TEST_F(UiWindow, DialogTextIsEscapedArgumentByArgument) {
  ui_dialog(ui.window, GTK_MESSAGE_ERROR, "Screenshot", "Unable to save a screenshot to:\n%s",
            "/tmp/a&b<c>.png");
  // Fatal, as the first message is read next; it also shows that one call makes one message.
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ("Unable to save a screenshot to:\n/tmp/a&amp;b&lt;c&gt;.png",
            ui_test_messages()[0].text);
  EXPECT_EQ("Screenshot", ui_test_messages()[0].title);
}

}  // namespace
