/*
 * Checks which commands go to the tuner when a control changes or a tuning function is called, and
 * what is stored in the settings on the way. The tests work on the global ui, conf and tuner:
 * ui_test_feed plays a line from the tuner, and ui_test_commands returns the commands sent since
 * it was last called. A test therefore calls it once after its preparations, to throw away what
 * they sent, and again after the step it checks. Time comes from a test clock that the tests set
 * or advance themselves.
 */
#include <gtest/gtest.h>

#include <functional>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

class TunerSet : public UiTest {
 protected:
  // Without a window there are no controls to set, so the rest is left out. Otherwise every test
  // starts connected, with no antenna offsets, no automatic antenna and antenna 0 both chosen in
  // the list and reported by the tuner; the last call drops the commands this caused.
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    ui_test_connect();
    conf.interface.mw_10k_steps = FALSE;
    conf.antenna.auto_switch = FALSE;
    for (int& i : tuner.offset) i = 0;
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
    ui_test_feed("Z0");
    ui_test_commands();
  }

  // The tuner reports a frequency; the pending request is forgotten.
  void at(int khz) {
    char line[16];
    snprintf(line, sizeof(line), "T%d", khz);
    ui_test_feed(line);
    // Without this, a request for the same frequency as a recent one would be held back for up to
    // a second and the next check would see no command.
    tuner_set_reset_request();
    ui_test_commands();
  }
};

// A step goes to the next point of the band's grid, not by a fixed distance: from 87550 up is
// 87600 and down is 87500. Rounding takes the nearer point and goes up on a tie, so 87550 gives
// 87600 but 87549 gives 87500. Medium wave uses multiples of 9, so 1000 lies between 999 and 1008,
// or multiples of 10 when mw_10k is set. At the edge, 74000 still steps up by 30, while 74010 is
// already on the 100 grid.
TEST_F(TunerSet, BandRulesStepAndRound) {
  struct {
    int freq;
    bool mw_10k;
    int direction;
    int target;
  } cases[] = {
      {87500, false, TUNER_FREQ_UP, 87600},    {87500, false, TUNER_FREQ_DOWN, 87400},
      {87500, false, TUNER_FREQ_ROUND, 87500}, {87550, false, TUNER_FREQ_UP, 87600},
      {87550, false, TUNER_FREQ_DOWN, 87500},  {87550, false, TUNER_FREQ_ROUND, 87600},
      {87549, false, TUNER_FREQ_ROUND, 87500}, {1000, false, TUNER_FREQ_UP, 1008},
      {1000, false, TUNER_FREQ_DOWN, 999},     {1005, true, TUNER_FREQ_UP, 1010},
      {1005, true, TUNER_FREQ_ROUND, 1010},    {1004, true, TUNER_FREQ_ROUND, 1000},
      {153, false, TUNER_FREQ_UP, 162},        {153, false, TUNER_FREQ_DOWN, 144},
      {300, false, TUNER_FREQ_UP, 306},        {5000, false, TUNER_FREQ_UP, 5010},
      {5005, false, TUNER_FREQ_ROUND, 5010},   {30000, false, TUNER_FREQ_UP, 30010},
      {65800, false, TUNER_FREQ_ROUND, 65810}, {65800, false, TUNER_FREQ_DOWN, 65780},
      {74000, false, TUNER_FREQ_UP, 74030},    {74010, false, TUNER_FREQ_UP, 74100},
      {74010, false, TUNER_FREQ_DOWN, 74000},  {87500, false, TUNER_FREQ_DOWN, 87400},
  };
  for (auto c : cases) {
    conf.interface.mw_10k_steps = c.mw_10k;
    at(c.freq);
    tuner_modify_frequency(c.direction);
    EXPECT_EQ(Lines{"T" + std::to_string(c.target)}, ui_test_commands())
        << c.freq << " direction " << c.direction << (c.mw_10k ? " (10 kHz MW)" : "");
  }
}

TEST_F(TunerSet, UnknownDirectionSendsNothing) {
  at(87500);
  tuner_modify_frequency(3);
  tuner_modify_frequency(-1);
  EXPECT_EQ(Lines{}, ui_test_commands());
}

TEST_F(TunerSet, PendingRequestIsNotRepeatedWithinASecond) {
  at(87500);
  tuner_set_frequency(90000);
  tuner_set_frequency(90000);
  EXPECT_EQ(Lines{"T90000"}, ui_test_commands());

  // The limit is checked from both sides: 999 ms after the request the repeat is held back, and at
  // 1000 ms it is sent.
  ui_test_advance_ms(999);
  tuner_set_frequency(90000);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "still within the second";

  ui_test_advance_ms(1);
  tuner_set_frequency(90000);
  EXPECT_EQ(Lines{"T90000"}, ui_test_commands()) << "a second later it is asked again";

  tuner_set_frequency(91000);
  EXPECT_EQ(Lines{"T91000"}, ui_test_commands()) << "another frequency is never held back";

  // The report settles the pending request, so the same frequency goes out at once, without
  // waiting for the second to pass.
  ui_test_feed("T91000");
  tuner_set_frequency(91000);
  EXPECT_EQ(Lines{"T91000"}, ui_test_commands()) << "once reported, it may be asked again";
}

// The offset is added to what is sent: 87500 with 100 on antenna 1 goes out as T87600.
TEST_F(TunerSet, FrequencyCarriesTheAntennaOffset) {
  tuner_set_offset(1, 100);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 1);
  ui_test_feed("Z1");
  ui_test_commands();
  tuner_set_frequency(87500);
  EXPECT_EQ(Lines{"T87600"}, ui_test_commands());

  // Back to where the tuner was before its last change, on that antenna's terms.
  ui_test_feed({"T87600", "T95100"});
  tuner_set_reset_request();
  // The remembered 87600 came from the tuner and already includes the offset of 100. It must be
  // sent as it was; adding the offset again would give T87700.
  tuner_set_frequency_prev();
  EXPECT_EQ(Lines{"T87600"}, ui_test_commands());
}

TEST_F(TunerSet, AutomaticAntennaFollowsTheFrequency) {
  conf.antenna.auto_switch = TRUE;
  conf.antenna.count = 2;
  conf.antenna.ant_start[0] = 0;
  conf.antenna.ant_stop[0] = 1000;
  conf.antenna.ant_start[1] = 87500;
  conf.antenna.ant_stop[1] = 108000;
  tuner_set_offset(1, 50);
  // 95000 lies in the range of antenna 1, so that antenna's offset of 50 is already in the command
  // although the switch itself is sent after it.
  tuner_set_frequency(95000);
  // The frequency goes first, then the antenna that belongs to it.
  EXPECT_EQ((Lines{"T95050", "Z1"}), ui_test_commands());
  // 1500 is in neither range, so antenna 1 stays and its offset still applies: T1550.
  tuner_set_frequency(1500);
  EXPECT_EQ(Lines{"T1550"}, ui_test_commands()) << "no range: the current antenna stays";
  tuner_set_frequency(500);
  EXPECT_EQ((Lines{"T500", "Z0"}), ui_test_commands());
  // SetUp does not reset the count, so it is put back here for the tests that follow.
  conf.antenna.count = 4;
}

// The cases run in order on one window, so each starts from the controls as the one before left
// them. Halves round up: 57.5 is sent as 58 and 63.5 as 64. The bandwidth list sends the filter
// number and not the row, so row 13 becomes F29, and no row at all becomes F-1.
TEST_F(TunerSet, CommandsTakeTheirValuesFromTheControls) {
  struct {
    const char* what;
    std::function<void()> act;
    Lines sent;
  } cases[] = {
      {"volume rounds half up",
       [] { gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_volume), 57.5); },
       {"Y58"}},
      {"squelch stereo",
       [] { gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_squelch), -1); },
       {"Q-1"}},
      {"squelch rounds",
       [] { gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_squelch), 20.5); },
       {"Q21"}},
      {"alignment", [] { gtk_adjustment_set_value(ui.adj_align, 63.5); }, {"V64"}},
      {"agc", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 3); }, {"A3"}},
      {"de-emphasis", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_deemph), 1); }, {"D1"}},
      {"antenna", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 2); }, {"Z2"}},
      {"no antenna is antenna 0",
       [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), -1); },
       {"Z0"}},
      {"bandwidth", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), 13); }, {"F29"}},
      {"no bandwidth", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), -1); }, {"F-1"}},
      {"mode", [] { tuner_set_mode(1); }, {"M1"}},
      {"forced mono", [] { tuner_set_forced_mono(1), tuner_set_forced_mono(0); }, {"B1", "B0"}},
      {"stereo test", [] { tuner_set_stereo_test(); }, {"N"}},
      {"sampling",
       [] { tuner_set_sampling_interval(100, 1), tuner_set_sampling_interval(0, 0); },
       {"I100,1", "I0,0"}},
  };
  for (auto& c : cases) {
    c.act();
    EXPECT_EQ(c.sent, ui_test_commands()) << c.what;
  }
}

TEST_F(TunerSet, GainCombinesBothSwitches) {
  struct {
    bool rf, ifg;
    const char* sent;
  } cases[] = {
      {false, false, "G00"}, {true, false, "G10"}, {false, true, "G01"}, {true, true, "G11"}};
  for (auto c : cases) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), c.rf);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), c.ifg);
    // Exactly one command is expected for the two switches and this call together, so switching
    // alone must send nothing. The first digit follows x_rf and the second x_if.
    tuner_set_gain();
    EXPECT_EQ(Lines{c.sent}, ui_test_commands());
    EXPECT_EQ(c.rf, static_cast<bool>(conf.tuner.rfgain));
    EXPECT_EQ(c.ifg, static_cast<bool>(conf.tuner.ifgain));
  }
}

TEST_F(TunerSet, CommandsRememberSettingsAndTimes) {
  // The clock stands at a known value, so the stored times can be compared exactly.
  ui_test_set_time_ms(5000000);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 1);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_deemph), 2);
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_volume), 40);
  EXPECT_EQ(1, conf.tuner.agc);
  EXPECT_EQ(2, conf.tuner.deemphasis);
  EXPECT_EQ(40, conf.tuner.volume);
  EXPECT_EQ(5000000, tuner.set_time_agc);
  EXPECT_EQ(5000000, tuner.set_time_deemphasis);
  EXPECT_EQ(5000000, tuner.set_time_volume);
  tuner_set_stereo_test();
  // The stereo test keeps its time under the pilot, the value the tuner reports back on an N line.
  EXPECT_EQ(5000000, tuner.set_time_pilot);
}

// The setting is stored although nothing can be sent. After the new connection the list must still
// be empty: commands given without a link are dropped, not kept for later.
TEST_F(TunerSet, WithoutALinkOnlyTheLocalEffectsHappen) {
  ui_test_disconnect();
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 0);
  EXPECT_EQ(0, conf.tuner.agc);
  tuner_set_frequency(100000);
  ui_test_connect();
  EXPECT_EQ(Lines{}, ui_test_commands());
}

TEST_F(TunerSet, RotatorButtonsExcludeEachOther) {
  GtkToggleButton* cw = GTK_TOGGLE_BUTTON(ui.b_cw);
  GtkToggleButton* ccw = GTK_TOGGLE_BUTTON(ui.b_ccw);
  gtk_toggle_button_set_active(ccw, TRUE);
  EXPECT_EQ(Lines{"C2"}, ui_test_commands());

  // Pressing one button releases the other, and a release on its own sends C0, as the end of this
  // test shows. That C0 must not appear here, or the rotator would be told to stop between the two
  // directions.
  gtk_toggle_button_set_active(cw, TRUE);
  EXPECT_EQ(Lines{"C1"}, ui_test_commands()) << "one command, no stop in between";
  EXPECT_FALSE(gtk_toggle_button_get_active(ccw));

  gtk_toggle_button_set_active(ccw, TRUE);
  EXPECT_EQ(Lines{"C2"}, ui_test_commands());
  EXPECT_FALSE(gtk_toggle_button_get_active(cw));

  gtk_toggle_button_set_active(ccw, FALSE);
  EXPECT_EQ(Lines{"C0"}, ui_test_commands());
  EXPECT_NE(0, tuner.set_time_rotator);
}

// Each control gets a known value first, and the commands sent by those changes are thrown away,
// so only the push itself is compared. The antenna goes before the frequency here, the reverse of
// the automatic switch. Row 29 of the bandwidth list is the automatic filter, hence F-1.
TEST_F(TunerSet, ConnectTimePushOrder) {
  conf.interface.initial_freq = 95000;
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_volume), 80);
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_squelch), 0);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 2);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), 29);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_deemph), 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), FALSE);
  ui_test_commands();
  tuner_push_settings();
  EXPECT_EQ((Lines{"Y80", "Q0", "M0", "Z0", "T95000", "A2", "F-1", "D0", "G10"}),
            ui_test_commands());
}

}  // namespace

namespace {

// A request that would leave the int range is dropped, neither wrapped nor limited. Steps back
// into the range still work: 2147483647 less 5 is sent, and rounding it gives 2147483600, the
// nearer point of the 100 grid. With offset 100 a report of 2147483600 stands for 2147483500;
// adding 50 still fits, but with the offset the command would need 2147483650, just past the
// largest int.
TEST_F(TunerSet, StepsFromTheEndsOfTheRangeAreNotSent) {
  struct {
    const char* report;
    int offset;  // of antenna 0
    std::function<void()> step;
    const char* sent;  // nullptr: nothing
  } cases[] = {
      {"T2147483647", 0, [] { tuner_modify_frequency(TUNER_FREQ_UP); }, nullptr},
      {"T2147483647", 0, [] { tuner_set_frequency_by(5); }, nullptr},
      {"T2147483647", 0, [] { tuner_set_frequency_by(-5); }, "T2147483642"},
      {"T2147483647", 0, [] { tuner_modify_frequency(TUNER_FREQ_ROUND); }, "T2147483600"},
      {"T-2147483648", 0, [] { tuner_modify_frequency(TUNER_FREQ_DOWN); }, nullptr},
      {"T-2147483648", 0, [] { tuner_set_frequency_by(-1000); }, nullptr},
      {"T-2147483648", 0, [] { tuner_set_frequency_by(1000); }, "T-2147482648"},
      // The offset takes the request past what the command carries.
      {"T2147483600", 100, [] { tuner_set_frequency_by(50); }, nullptr},
      {"T2147483647", -100, [] { tuner_set_frequency_by(1); }, nullptr},
      {"T-2147483648", 1, [] { tuner_set_frequency_by(-1); }, nullptr},
  };
  for (const auto& c : cases) {
    // The offset has to be in place before the report, which is read in its terms.
    tuner_set_offset(0, c.offset);
    at(0);
    at(1);  // any other frequency, so that the report below is new
    ui_test_feed(c.report);
    tuner_set_reset_request();
    ui_test_commands();
    c.step();
    EXPECT_EQ(c.sent ? Lines{c.sent} : Lines{}, ui_test_commands())
        << c.report << " with offset " << c.offset;
  }
  tuner_set_offset(0, 0);
}

// After the first report there is no earlier frequency yet, so the call must do nothing. The
// second report makes 87500 the previous one, and that is where it then returns.
TEST_F(TunerSet, TuneBackNeedsAPreviousFrequency) {
  ui_test_feed("T87500");
  tuner_set_frequency_prev();
  EXPECT_EQ(Lines{}, ui_test_commands()) << "nothing to go back to: no T0";
  ui_test_feed("T95000");
  tuner_set_frequency_prev();
  EXPECT_EQ(Lines{"T87500"}, ui_test_commands());
}

}  // namespace
