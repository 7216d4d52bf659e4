/*
 * Checks what the main window shows for lines and RDS groups coming from the tuner. Each test
 * feeds them in and reads the widgets straight afterwards, so the values must have reached the
 * widgets when the feeding call returns. Labels are compared as plain text or, where colour and
 * fading matter, as markup. The tuner state, conf and ui are global, so the fixture sets a known
 * start, and many tests begin with a T line, which forgets the data of the previous frequency.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui-meter.h"
#include "ui-tuner-set.h"
#include "ui-tuner-update.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// Group 0A: TP, PTY, TA, MS, PS segment; C carries two AF codes.
unsigned group0a(int pty, bool tp, bool ta, bool ms, int segment) {
  // TP is bit 10, PTY bits 5 to 9, TA bit 4, MS bit 3 and the segment the lowest two bits; the
  // type bits above stay 0, which makes it 0A. PTY 10 with TP, MS and segment 0 gives 0x400 +
  // 0x140 + 0x8 = 0x548. Nothing is masked, so a PTY above 31 would run into TP.
  return (tp ? 1u << 10 : 0) | (static_cast<unsigned>(pty) << 5) | (ta ? 1u << 4 : 0) |
         (ms ? 1u << 3 : 0) | static_cast<unsigned>(segment);
}

// Packs two characters into one block, the first in the high byte: 'R', 'A' gives 0x5241. The
// casts to unsigned char keep a character of 0x80 or above from being sign-extended over the other
// byte.
unsigned chars(char a, char b) {
  return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
}

class UiDisplay : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Without a window there are no widgets for the lines below to reach.
    if (!have_window) return;
    // Tests change these settings and mostly leave them changed, so each test has to set them
    // anew.
    conf.signal.unit = 0;
    conf.signal.offset = 0;
    conf.interface.accessibility = FALSE;
    conf.interface.title_tuner_info = FALSE;
    conf.interface.title_tuner_mode = 0;
    ui_test_feed("M0");
  }

  static double fraction(GtkWidget* bar) { return ui_meter_get_fraction(bar); }

  // The title as the once-a-second timer would set it now.
  static std::string title_now() {
    // The pending timer is dropped so that it cannot fire in addition to the direct call below. An
    // id of 0 means no timer and must not be passed to g_source_remove.
    if (ui.title_timeout) g_source_remove(ui.title_timeout);
    ui_update_title(nullptr);
    // The window owns the returned text; the std::string is a copy that outlives the next title
    // change.
    return gtk_window_get_title(GTK_WINDOW(ui.window));
  }
};

TEST_F(UiDisplay, FrequencyAndBand) {
  ui_test_feed("T87500");
  EXPECT_EQ("87.500", text_of(ui.l_freq));
  EXPECT_EQ("FM", text_of(ui.l_band));
  // The line carries kHz and the label shows MHz with three decimals, so 1000 becomes 1.000.
  ui_test_feed("T1000");
  EXPECT_EQ("1.000", text_of(ui.l_freq));
  ui_test_feed("M1");
  EXPECT_EQ("AM", text_of(ui.l_band));
  EXPECT_FALSE(gtk_widget_get_sensitive(ui.c_deemph)) << "de-emphasis means nothing in AM";
  ui_test_feed("M0");
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.c_deemph));
  tuner_clear_all();
  EXPECT_EQ(" ", text_of(ui.l_freq));
}

TEST_F(UiDisplay, FrequencyShownWithoutTheAntennaOffset) {
  // Antenna 1 gets an offset of 100 kHz: with Z1 the tuner's 87600 is shown as 87600 - 100 =
  // 87.500, with Z0 it stays 87.600.
  tuner_set_offset(1, 100);
  ui_test_feed({"Z1", "T87600"});
  EXPECT_EQ("87.500", text_of(ui.l_freq));
  ui_test_feed("Z0");
  EXPECT_EQ("87.600", text_of(ui.l_freq));
  // The offset outlives the test, and SetUp above does not reset it.
  tuner_set_offset(1, 0);
}

// The number of question marks after the PI is its error level. One gives a light grey mark, two a
// darker one, and from three on a double mark is drawn.
TEST_F(UiDisplay, PiMarksByErrorLevel) {
  struct {
    const char* line;
    const char* markup;
  } cases[] = {
      {"P1234", "1234"},
      {"P1234?", "1234<span color=\"#AAAAAA\">?</span>"},
      {"P12AB??", "12AB<span color=\"#777777\">?</span>"},
      {"P1234???", "1234<span color=\"#777777\">⁇</span>"},
      {"PC201?????", "C201<span color=\"#777777\">⁇</span>"},
  };
  for (auto c : cases) {
    // The same frequency comes again in each round and must still clear the PI; otherwise a worse
    // PI would be ignored in favour of the better one already shown.
    ui_test_feed("T87500");
    EXPECT_EQ(" ", text_of(ui.l_pi)) << "a new frequency forgets the PI";
    ui_test_feed(c.line);
    EXPECT_EQ(c.markup, markup_of(ui.l_pi)) << c.line;
  }
}

TEST_F(UiDisplay, PiMarkGoesWhenTheSamePiComesClean) {
  ui_test_feed({"T87500", "P1234?"});
  ui_test_feed("P5678???");
  EXPECT_EQ("1234<span color=\"#AAAAAA\">?</span>", markup_of(ui.l_pi)) << "worse, different";
  ui_test_feed("P1234");
  EXPECT_EQ("1234", markup_of(ui.l_pi));
  ui_test_feed("P1234???");
  EXPECT_EQ("1234", markup_of(ui.l_pi)) << "the level only improves while the PI stays";
}

// A small second letter gives ST and a capital one MO; s or S colours the text, m or M fades it.
// In accessible mode the faded state becomes two spaces, as fading alone is hard to perceive.
TEST_F(UiDisplay, StereoMonoAndAccessibilityTexts) {
  struct {
    bool accessibility;
    const char* line;
    const char* markup;
  } cases[] = {
      {false, "Sm40", "<span alpha=\"25%%\">ST</span>"},
      {false, "Ss40", "<span color=\"#EE4000\">ST</span>"},
      {false, "SS40", "<span color=\"#EE4000\">MO</span>"},
      {false, "SM40", "<span alpha=\"25%%\">MO</span>"},
      {true, "Sm40", "  "},
      {true, "SS40", "<span color=\"#EE4000\">MO</span>"},
      {true, "SM40", "  "},
      {true, "Ss40", "<span color=\"#EE4000\">ST</span>"},
  };
  // Starting from Ss40, each row expects a markup different from that of the row before, so none
  // can pass on a label that was not redrawn.
  ui_test_feed({"T87500", "Ss40"});
  for (auto c : cases) {
    conf.interface.accessibility = c.accessibility;
    ui_test_feed(c.line);
    EXPECT_EQ(c.markup, markup_of(ui.l_st)) << c.line << (c.accessibility ? " accessible" : "");
  }
}

TEST_F(UiDisplay, RdsIndicatorCountsDown) {
  // The indicator follows the signal reports: a PI counts for three of them.
  ui_test_feed({"T87500", "P1234", "Sm40"});
  EXPECT_EQ("<span color=\"#3333FF\">RDS</span>", markup_of(ui.l_rds));
  ui_test_feed("Sm40");
  EXPECT_EQ("<span color=\"#3333FF\">RDS</span>", markup_of(ui.l_rds));
  ui_test_feed("Sm40");
  EXPECT_EQ("<span alpha=\"25%%\">RDS</span>", markup_of(ui.l_rds)) << "three reports later";
  conf.interface.accessibility = TRUE;
  ui_test_feed({"P1234", "Sm40", "T87600"});
  EXPECT_EQ("   ", text_of(ui.l_rds));
}

TEST_F(UiDisplay, LevelLabelChangesEveryFourthReportAndOnARestart) {
  ui_test_feed("T87500");
  // Find the report that rewrites the label; the next one starts a new round.
  int reports = 0;
  // The position within the round of four is not known here, so reports are fed until the label
  // changes, at most four of them.
  while (text_of(ui.l_sig) != " 41↑ 41 dBf" && reports < 4) {
    ui_test_feed("Ss41");
    reports++;
  }
  ASSERT_EQ(" 41↑ 41 dBf", text_of(ui.l_sig));
  EXPECT_EQ("<span color=\"#777777\"> 41↑</span> 41 dBf", markup_of(ui.l_sig));

  for (int i = 0; i < 3; i++) {
    ui_test_feed("Ss45");
    EXPECT_EQ(" 41↑ 41 dBf", text_of(ui.l_sig)) << "report " << i + 1 << " of the round";
  }
  ui_test_feed("Ss45");
  EXPECT_EQ(" 45↑ 45 dBf", text_of(ui.l_sig)) << "the fourth report shows the round";

  // A new frequency: the older, higher entries would exceed the new maximum.
  ui_test_feed({"T87600", "Ss30"});
  EXPECT_EQ(" 30↑ 30 dBf", text_of(ui.l_sig)) << "restarted at once";
  ui_test_feed("Ss35");
  EXPECT_EQ(" 30↑ 30 dBf", text_of(ui.l_sig));
  // With the Ss35 above these are four reports: 35, 35, 35, 20. The label shows 35 for both
  // numbers, although the latest level is 20.
  ui_test_feed({"Ss35", "Ss35", "Ss20"});
  EXPECT_EQ(" 35↑ 35 dBf", text_of(ui.l_sig)) << "the peak of the last four";
}

TEST_F(UiDisplay, LevelLabelUnitsAndOffsetArrow) {
  struct {
    int mode, unit;
    double offset;
    const char* line;
    const char* text;
  } cases[] = {
      {0, 0, 0, "Sm40", " 40↑ 40 dBf"},     {0, 1, 0, "Sm50", " -70↑ -70dBm"},
      {0, 2, 0, "Sm60.5", " 49↑ 49 dBµV"},  {0, 0, 0.1, "Sm41", " 41↥ 41 dBf"},
      {0, 0, 0.09, "Sm43", " 43↑ 43 dBf"},  {0, 1, 0.01, "Sm44", " -76↥ -76dBm"},
      {0, 2, -0.5, "Sm62", " 50↥ 50 dBµV"}, {1, 1, 5, "Sm33", " 33↥  33"},
      {1, 0, 0.05, "Sm34", " 34↑  34"},
  };
  for (auto c : cases) {
    conf.signal.unit = c.unit;
    conf.signal.offset = c.offset;
    ui_test_feed(c.mode ? "M1" : "M0");
    ui_test_feed("T87500");
    // Four equal reports fill a whole round, so the label is rewritten wherever the round started,
    // and peak and level agree.
    for (int i = 0; i < 4; i++) ui_test_feed(c.line);
    EXPECT_EQ(c.text, text_of(ui.l_sig)) << c.line << " unit " << c.unit << " offset " << c.offset;
  }
}

TEST_F(UiDisplay, NoLevelBlanksTheLabel) {
  ui_test_feed({"T87500", "Ss40", "Ss40", "Ss40", "Ss40"});
  // Makes sure there was a level to blank, so that the check below cannot pass on a label that was
  // empty all along.
  EXPECT_NE(" ", text_of(ui.l_sig));
  tuner_clear_all();
  EXPECT_EQ(" ", text_of(ui.l_sig));
}

TEST_F(UiDisplay, InterferenceBarsAndPeakLabels) {
  struct {
    GtkWidget* bar;
    GtkWidget* label;
    const char* name;
    // CCI is the second value of the line and ACI the third. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    std::string (*line)(int);
  } meters[] = {
      {ui.p_cci, ui.l_cci, "CCI", [](int v) { return "Ss40," + std::to_string(v) + ",0"; }},
      {ui.p_aci, ui.l_aci, "ACI", [](int v) { return "Ss40,0," + std::to_string(v); }},
  };
  ui_test_feed("T87500");
  for (auto& m : meters) {
    std::string unknown = std::string(m.name) + ": ?";
    ui_test_feed(m.line(-1).c_str());
    EXPECT_EQ(unknown, markup_of(m.label)) << "unknown shows at once";
    EXPECT_EQ(0.0, fraction(m.bar));

    std::string seven = std::string(m.name) + ": <b>7%</b>";
    // As with the level label, the round may be at any point, so up to four reports are needed
    // before 7% appears.
    for (int i = 0; i < 4 && markup_of(m.label) != seven; i++) ui_test_feed(m.line(7).c_str());
    ASSERT_EQ(seven, markup_of(m.label));

    // The bar goes through 0.10, 0.40, 0.20 and 0 at once, while the label keeps 7% for three
    // reports and then shows 40%, the peak of these four; the 7 no longer counts.
    const int values[] = {10, 40, 20, 0};
    for (int i = 0; i < 4; i++) {
      ui_test_feed(m.line(values[i]).c_str());
      EXPECT_DOUBLE_EQ(values[i] / 100.0, fraction(m.bar)) << m.name << " bar follows each report";
      if (i < 3) {
        EXPECT_EQ(seven, markup_of(m.label)) << m.name << " report " << i + 1;
      }
    }
    EXPECT_EQ(std::string(m.name) + ": <b>40%</b>", markup_of(m.label))
        << "the largest of the last four, on the fourth report";

    // An unknown value does not wait for the end of the round, and the 40% is not held.
    ui_test_feed(m.line(-1).c_str());
    EXPECT_EQ(unknown, markup_of(m.label));
  }
}

TEST_F(UiDisplay, RdsFlagsPtyAndPs) {
  ui_test_feed({"T87500", "P1234"});
  EXPECT_EQ(" ", text_of(ui.l_pty));
  EXPECT_EQ(" ", text_of(ui.l_ps));
  EXPECT_EQ("  ", text_of(ui.l_tp)) << "unknown flags are blank";

  // Segment 0 fills the first two of the eight PS characters, and segment 1 further down the next
  // two. The 0xE0 in block C announces that there are no alternative frequencies.
  ui_test_group(0x1234, group0a(10, true, false, true, 0), 0xE000, chars('R', 'A'));
  EXPECT_EQ("TP", markup_of(ui.l_tp));
  EXPECT_EQ("<span alpha=\"25%%\">TA</span>", markup_of(ui.l_ta));
  EXPECT_EQ("M<span alpha=\"25%%\">S</span>", markup_of(ui.l_ms));
  EXPECT_EQ("Pop M", text_of(ui.l_pty));
  EXPECT_EQ("[RA      ]", text_of(ui.l_ps));
  EXPECT_NE(std::string::npos, markup_of(ui.l_ps).find("<span alpha=\"20%\"> </span>"))
      << "positions never received are faded out";

  ui_test_group(0x1234, group0a(10, false, true, false, 1), 0xE000, chars('D', 'I'));
  EXPECT_EQ("<span alpha=\"25%%\">TP</span>", markup_of(ui.l_tp));
  EXPECT_EQ("TA", markup_of(ui.l_ta));
  EXPECT_EQ("<span alpha=\"25%%\">M</span>S", markup_of(ui.l_ms));
  EXPECT_EQ("[RADI    ]", text_of(ui.l_ps));

  // The same code has another name in the RBDS table: 9 is Top 40 there. SetUp above does not
  // reset this setting, so it is put back below.
  conf.rds.pty_set = 1;
  ui_test_group(0x1234, group0a(9, false, true, false, 1), 0xE000, chars('D', 'I'));
  EXPECT_EQ("Top 40", text_of(ui.l_pty)) << "RBDS names";
  conf.rds.pty_set = 0;

  conf.interface.accessibility = TRUE;
  // Accessible mode spells out the MS flag as a word, and a flag that is off becomes blanks
  // instead of faded text.
  ui_test_group(0x1234, group0a(9, false, true, true, 1), 0xE000, chars('D', 'I'));
  EXPECT_EQ("Music ", text_of(ui.l_ms));
  ui_test_group(0x1234, group0a(9, true, false, false, 1), 0xE000, chars('D', 'I'));
  EXPECT_EQ("Speech", text_of(ui.l_ms));
  EXPECT_EQ("  ", text_of(ui.l_ta));
}

TEST_F(UiDisplay, TextErrorsFadeAndModeBrackets) {
  conf.rds.ps_progressive = FALSE;
  // The decoder has to be told after conf has changed; setting the field alone is not relied on.
  tuner_rds_configure();
  ui_test_feed({"T87500", "P1234"});
  // Block B with one error: characters at level 1, drawn at 65 %.
  ui_test_group(0x1234, group0a(0, false, false, false, 0), 0xE000, chars('O', 'K'), 0x10);
  // Position 0 means that the markup begins with this text; what follows the two characters is
  // left open.
  EXPECT_EQ(0u, markup_of(ui.l_ps).find("<span alpha=\"25%\">[</span>"
                                        "<span alpha=\"65%\">O</span>"
                                        "<span alpha=\"65%\">K</span>"));
  // Switching the mode must keep the text received so far: only the brackets change, and the
  // second call brings back the mode set above.
  ui_toggle_ps_mode();
  EXPECT_TRUE(conf.rds.ps_progressive);
  EXPECT_EQ("(OK      )", text_of(ui.l_ps)) << "progressive mode shows parentheses";
  ui_toggle_ps_mode();
  EXPECT_EQ("[OK      ]", text_of(ui.l_ps));
}

TEST_F(UiDisplay, RadioTextLines) {
  ui_test_feed({"T87500", "P1234"});
  EXPECT_EQ(" ", text_of(ui.l_rt[0]));
  // 2A, text A/B flag 0, segment 0: "HELLO" and the end marker.
  ui_test_group(0x1234, 0x2000, chars('H', 'E'), chars('L', 'L'));
  // Segment 1 holds characters 5 to 8. The carriage return ends the text after the O, so the two
  // spaces behind it are not shown.
  ui_test_group(0x1234, 0x2001, chars('O', '\r'), chars(' ', ' '));
  EXPECT_EQ("(HELLO)", text_of(ui.l_rt[0])) << "RadioText is progressive by default";
  EXPECT_EQ(" ", text_of(ui.l_rt[1]));
  // Flag 1 starts the other buffer.
  ui_test_group(0x1234, 0x2010, chars('B', 'Y'), chars('E', '\r'));
  EXPECT_EQ("(BYE)", text_of(ui.l_rt[1]));
  EXPECT_EQ("(HELLO)", text_of(ui.l_rt[0]));
}

TEST_F(UiDisplay, AfRowsSortedByCode) {
  ui_test_feed({"T87500", "P1234"});
  // An FM code n stands for 87.5 + n * 0.1 MHz, so 0x0B is 88.6 and 0x01 in the next group 87.6.
  // The higher one comes first to show that the rows are sorted. 0xE3 announces three frequencies
  // and is none itself.
  ui_test_group(0x1234, group0a(0, false, false, false, 0), 0xE30B, chars(' ', ' '));
  ui_test_group(0x1234, group0a(0, false, false, false, 0), 0x0100, chars(' ', ' '));
  GtkTreeModel* model = GTK_TREE_MODEL(ui.af_model);
  std::vector<std::string> rows;
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    char* text = nullptr;
    gtk_tree_model_get(model, &iter, 1, &text, -1);
    rows.emplace_back(text);
    // gtk_tree_model_get hands out a newly allocated copy of a string column, which the caller has
    // to free.
    g_free(text);
  }
  EXPECT_EQ((std::vector<std::string>{"87.6", "88.6"}), rows) << "code 0 adds nothing";
  ui_test_feed("T87600");
  EXPECT_EQ(0, gtk_tree_model_iter_n_children(model, nullptr));
}

// At namespace scope because the hook is a lambda without captures, which could not reach a local
// vector of the test.
std::vector<std::pair<std::string, int>> ecc_seen;

TEST_F(UiDisplay, EccGivesTheCountryToTheLog) {
  auto& seen = ecc_seen;
  ui_update_ecc_hook = [](const char* country, uint8_t ecc) {
    ecc_seen.emplace_back(country, ecc);
  };
  struct {
    const char* pi_line;
    unsigned pi, ecc;
    const char* country;
  } cases[] = {{"PC201", 0xC201, 0xE1, "GB"},
               {"P6201", 0x6201, 0xE1, "FI"},
               {"PD3F9", 0xD3F9, 0xE0, "DE"},
               {"P1234", 0x1234, 0xE5, nullptr}};
  for (auto c : cases) {
    seen.clear();
    ui_test_feed({"T87500", c.pi_line});
    // The low byte of block C is the ECC. Together with the first digit of the PI it names the
    // country: C with E1 is GB, 6 with E1 is FI.
    ui_test_group(c.pi, 0x1000, c.ecc, 0x0000);  // 1A, variant 0
    if (c.country) {
      EXPECT_EQ((std::vector<std::pair<std::string, int>>{{c.country, static_cast<int>(c.ecc)}}),
                seen)
          << c.pi_line;
    } else {
      EXPECT_TRUE(seen.empty()) << "outside E0..E4";
    }
  }
  // The hook is global and would go on collecting during later tests.
  ui_update_ecc_hook = nullptr;
}

TEST_F(UiDisplay, StereoPilotDialogs) {
  ui_test_feed("N75");
  EXPECT_TRUE(ui_test_messages().empty()) << "no test was asked for";

  tuner_set_stereo_test();
  ui_test_feed("N0");
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ(GTK_MESSAGE_WARNING, ui_test_messages()[0].type);
  EXPECT_EQ("Stereo pilot subcarrier", ui_test_messages()[0].title);
  EXPECT_EQ("The stereo subcarrier is not present or the injection level is too low.",
            ui_test_messages()[0].text);

  // The answer above used up the request, so a second one is needed. Of the two N lines only the
  // first opens a dialog: 68 is 6.8 kHz, and 6.8 / 75 = 9.1%.
  tuner_set_stereo_test();
  ui_test_feed({"N68", "N68"});
  ASSERT_EQ(2u, ui_test_messages().size()) << "one answer per request";
  EXPECT_EQ(GTK_MESSAGE_INFO, ui_test_messages()[1].type);
  EXPECT_EQ("Estimated injection level:\n<b>6.8 kHz (9.1%)</b>", ui_test_messages()[1].text);
}

TEST_F(UiDisplay, TitleByMode) {
  EXPECT_EQ("TUVEX", title_now());
  conf.interface.title_tuner_info = TRUE;
  EXPECT_EQ("TUVEX", title_now()) << "disconnected";

  ui_test_connect();
  conf.signal.unit = 1;
  ui_test_feed("T87500");
  EXPECT_EQ("87.5", title_now()) << "no level yet";
  ui_test_feed("Ss40");
  EXPECT_EQ("87.5 -80dBm", title_now());
  ui_test_feed("P1234?");
  EXPECT_EQ("87.5 -80dBm", title_now()) << "the PI only when clean";
  ui_test_feed("P1234");
  EXPECT_EQ("87.5 -80dBm 1234", title_now());
  conf.signal.unit = 0;
  EXPECT_EQ("87.5 40dBf 1234", title_now());

  // Supplies all later modes at once: PTY 1 is News, segment 0 the letters BB, and the AF codes 1
  // and 2 are 87.6 and 87.7.
  ui_test_group(0x1234, group0a(1, false, false, false, 0), 0x0102, chars('B', 'B'));
  conf.interface.title_tuner_mode = 1;
  EXPECT_EQ("BB      ", title_now());
  conf.interface.title_tuner_mode = 4;
  EXPECT_EQ("News", title_now());
  conf.interface.title_tuner_mode = 5;
  EXPECT_EQ("AF: 87.6 87.7", title_now());
  conf.interface.title_tuner_mode = 9;
  EXPECT_EQ("AF: 87.6 87.7", title_now()) << "an unknown mode leaves the title";

  conf.interface.title_tuner_info = FALSE;
  g_strlcpy(ui.window_title, "TUVEX / localhost", sizeof(ui.window_title));
  EXPECT_EQ("TUVEX / localhost", title_now());
  ui_test_disconnect();
  // Read directly instead of through title_now, to show that disconnecting resets the title
  // without waiting for the timer.
  EXPECT_EQ("TUVEX", std::string(gtk_window_get_title(GTK_WINDOW(ui.window))));
}

TEST_F(UiDisplay, RotatorStyles) {
  // A negative direction means waiting and a positive one turning; a button carries at most one of
  // the two classes.
  ui_test_feed("C-1");
  EXPECT_TRUE(has_class(ui.b_cw, "tuvex-wait"));
  EXPECT_FALSE(has_class(ui.b_cw, "tuvex-action"));
  ui_test_feed("C1");
  EXPECT_TRUE(has_class(ui.b_cw, "tuvex-action"));
  EXPECT_FALSE(has_class(ui.b_cw, "tuvex-wait"));
  ui_test_feed("C2");
  EXPECT_FALSE(has_class(ui.b_cw, "tuvex-action"));
  EXPECT_TRUE(has_class(ui.b_ccw, "tuvex-action"));
  ui_test_feed("C0");
  EXPECT_FALSE(has_class(ui.b_ccw, "tuvex-action"));
  EXPECT_FALSE(has_class(ui.b_ccw, "tuvex-wait"));
}

TEST_F(UiDisplay, TunerEventAction) {
  conf.interface.event_action = 0;
  ui_test_feed("!");
  EXPECT_TRUE(ui_test_messages().empty());
  conf.interface.event_action = 2;
  // With the clipboard off the screenshot goes to a file, which the test can find in the
  // directory.
  conf.interface.screen_clipboard = FALSE;
  ui_test_screen_dir dir;
  ui_test_feed({"T87500", "P1234", "!"});
  std::string name = dir.first_file();
  ASSERT_NE("", name) << "a screenshot was taken";
  EXPECT_TRUE(g_str_has_suffix(name.c_str(), "-87500-1234.png")) << name;
  conf.interface.event_action = 0;
}

}  // namespace
