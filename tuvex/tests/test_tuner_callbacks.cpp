// The tuner message handlers, the clears and the decoder set-up, applied to
// the one tuner record as the main loop would.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "conf.h"
#include "librds/librds.h"
#include "tuner-callbacks.h"
#include "tuner.h"
#include "ui-tuner-update.h"

namespace {

// Packs an int into the pointer argument that the handlers take, with nothing allocated. Negative
// values, down to INT_MIN, pass through it as well.
gpointer I(int v) { return GINT_TO_POINTER(v); }

// Bit 0 of flags is stereo and bit 1 forced mono, so 3 sets both. The message is heap-allocated
// and handed over to tuner_signal; the helper neither frees it nor touches it afterwards.
void signal(float value, int flags = 0) {
  auto* s = g_new(tuner_signal_t, 1);
  s->value = value;
  s->flags = flags;
  tuner_signal(s);
}

// Takes 18 hex digits: four blocks of four, then the error byte. The handler gets a heap copy,
// since a string literal could be neither modified nor freed.
void group(const char* text) { tuner_rds_new(g_strdup(text)); }
// Takes 14 hex digits: blocks B, C and D, then the legacy error byte. The PI is not in the text
// and has to come from an earlier tuner_pi.
void legacy(const char* text) { tuner_rds_legacy(g_strdup(text)); }

// The tuner record and conf are globals shared by the tests, so each test depends on this set-up
// to undo what the one before it left behind.
class TunerHandlers : public testing::Test {
 protected:
  void SetUp() override {
    ui_tuner_update_connect();  // what the handlers reach, as in the program
    conf.rds = {};
    conf.antenna.clear_rds = TRUE;
    if (!tuner.rds) tuner_rds_init();
    // The decoder is created once and reused. Its pointer must be carried across the reset, or it
    // would be lost and tuner_rds_configure would find no decoder. The clear comes last because
    // the decoder may still hold groups from an earlier test.
    librds_t* rds = tuner.rds;
    tuner = tuner_t{};
    tuner.rds = rds;
    tuner_rds_configure();
    tuner_clear_all();
  }
};

// Tuning to the current frequency again restarts the measurements, but it must not count as a
// move: prev_freq would become 87500 and the way back to 87600 would be lost.
TEST_F(TunerHandlers, SameFrequencyKeepsPreviousButClearsSignalAndRds) {
  tuner_freq(I(87600));
  tuner_freq(I(87500));
  EXPECT_EQ(tuner.prev_freq, 87600);
  signal(40, 1);
  tuner_pi(I(0x1234));
  ASSERT_EQ(tuner.signal_samples, 1);

  tuner_freq(I(87500));
  EXPECT_EQ(tuner.freq, 87500);
  EXPECT_EQ(tuner.prev_freq, 87600);
  EXPECT_EQ(tuner.signal_samples, 0);
  EXPECT_EQ(tuner.signal_sum, 0);
  EXPECT_TRUE(std::isnan(tuner.signal));
  EXPECT_TRUE(std::isnan(tuner.signal_max));
  EXPECT_EQ(tuner.pi, -1);
  EXPECT_EQ(tuner.rds_countdown, 0);
}

// What counts is the frequency after the offset. 87500 on antenna 0 is 87500, but on antenna 1 it
// is 87500 - 100 = 87400, so the same number sent again is a real move and is recorded as one.
TEST_F(TunerHandlers, SameFrequencyOnAntennaWithOtherOffsetIsANewFrequency) {
  tuner_set_offset(1, 100);
  tuner_freq(I(87500));
  tuner_antenna(I(1));
  EXPECT_EQ(tuner_get_freq(), 87400);
  tuner_freq(I(87500));
  EXPECT_EQ(tuner.prev_freq, 87500);
  EXPECT_EQ(tuner.prev_antenna, 1);
  EXPECT_EQ(tuner_get_freq(), 87400);
  EXPECT_EQ(tuner_get_offset(), 100);
}

// Both offsets are 0, so 87500 means the same on either antenna, and the pair recorded at the move
// from 87600 stays.
TEST_F(TunerHandlers, SameFrequencyOnAntennaWithSameOffsetKeepsPrevious) {
  tuner_freq(I(87600));
  tuner_freq(I(87500));
  tuner_antenna(I(2));  // offset 0, like antenna 0
  tuner_freq(I(87500));
  EXPECT_EQ(tuner.prev_freq, 87600);
  EXPECT_EQ(tuner.prev_antenna, 0);
}

// The table has five entries, 0 to 4. Any other antenna number, negative or huge, must be treated
// as offset 0 and not used as an index.
TEST_F(TunerHandlers, AntennaOutsideTheTableHasNoOffset) {
  for (int i = 0; i < 5; i++) tuner_set_offset(i, 1000 * (i + 1));
  tuner_freq(I(88000));
  for (int antenna : {5, 6, -1, 1 << 30, INT_MIN}) {
    tuner_antenna(I(antenna));
    EXPECT_EQ(tuner_get_offset(), 0) << antenna;
    EXPECT_EQ(tuner_get_freq(), 88000) << antenna;
    tuner_freq(I(88000));  // compares offsets of both antennas
  }
  tuner_antenna(I(4));
  EXPECT_EQ(tuner_get_offset(), 5000);
}

// Index 4 is the last valid one. The writes of 9 at 5 and -1 must leave the neighbouring entries
// untouched.
TEST_F(TunerHandlers, SetOffsetIgnoresIndexesOutsideTheTable) {
  tuner_set_offset(4, 7);
  tuner_set_offset(5, 9);
  tuner_set_offset(-1, 9);
  EXPECT_EQ(tuner.offset[4], 7);
  for (int i = 0; i < 4; i++) EXPECT_EQ(tuner.offset[i], 0);
}

// The argument holds the PI in its low 16 bits and the error level from bit 16 up, so 0x5678 | 1
// << 16 is PI 0x5678 at level 1.
TEST_F(TunerHandlers, PiWithMoreErrorsNeverReplacesADifferentPi) {
  tuner_pi(I(0x1234));
  EXPECT_EQ(tuner.pi, 0x1234);
  EXPECT_EQ(tuner.pi_err, 0);
  // Marker values: a rejected PI must leave the time at 1, while an accepted one moves the time on
  // and restarts the countdown.
  tuner.pi_time = 1;
  tuner.rds_countdown = 0;

  tuner_pi(I(0x5678 | 1 << 16));
  EXPECT_EQ(tuner.pi, 0x1234);
  EXPECT_EQ(tuner.pi_time, 1);

  tuner_pi(I(0x1234 | 3 << 16));  // same PI: accepted, level kept
  EXPECT_EQ(tuner.pi, 0x1234);
  EXPECT_EQ(tuner.pi_err, 0);
  EXPECT_GT(tuner.pi_time, 1);
  EXPECT_EQ(tuner.rds_countdown, 3);
}

// With no PI held, even level 3 is accepted. A cleaner reception of the same PI then lowers the
// level to 0.
TEST_F(TunerHandlers, PiErrorLevelOnlyImproves) {
  tuner_pi(I(0x1234 | 3 << 16));
  EXPECT_EQ(tuner.pi, 0x1234);
  EXPECT_EQ(tuner.pi_err, 3);
  tuner_pi(I(0x1234));
  EXPECT_EQ(tuner.pi_err, 0);
  tuner_pi(I(0x4321));  // equal level, other PI: accepted
  EXPECT_EQ(tuner.pi, 0x4321);
}

struct countdown_case_t {
  int interval;
  int countdown;
};

// Deriving from the fixture gives every interval a freshly reset tuner.
class TunerCountdown : public TunerHandlers,
                       public testing::WithParamInterface<countdown_case_t> {};

TEST_P(TunerCountdown, CoversOneGroupPlusOne) {
  tuner_sampling_interval(I(GetParam().interval));
  tuner_pi(I(0x1234));
  EXPECT_EQ(tuner.rds_countdown, GetParam().countdown);
}

// An RDS group is 104 bits at 1187.5 bit/s, about 87.6 ms. The countdown is that time in sampling
// intervals, rounded up, plus one: 88 ms gives 1 + 1 = 2, 87 ms gives 2 + 1 = 3, 10 ms gives 9 + 1
// = 10. Zero and negative intervals give 3.
INSTANTIATE_TEST_SUITE_P(Intervals, TunerCountdown,
                         testing::Values(countdown_case_t{0, 3}, countdown_case_t{100, 2},
                                         countdown_case_t{87, 3}, countdown_case_t{88, 2},
                                         countdown_case_t{10, 10}, countdown_case_t{-5, 3}));

// Five signals against a countdown of 3: it must stop at 0 and not run on to -2. The frequency is
// set first because signals before it are not counted.
TEST_F(TunerHandlers, CountdownFallsWithSignalsAndStopsAtZero) {
  tuner_freq(I(87500));
  tuner_pi(I(0x1234));
  ASSERT_EQ(tuner.rds_countdown, 3);
  for (int i = 0; i < 5; i++) signal(30);
  EXPECT_EQ(tuner.rds_countdown, 0);
}

TEST_F(TunerHandlers, SignalsBeforeTheFirstFrequencyAreNotCounted) {
  signal(50, 3);
  EXPECT_TRUE(std::isnan(tuner.signal));
  EXPECT_TRUE(std::isnan(tuner.signal_max));
  EXPECT_EQ(tuner.signal_samples, 0);
  EXPECT_EQ(tuner.stereo, 0);
}

TEST_F(TunerHandlers, SignalStatistics) {
  tuner_freq(I(87500));
  // A maximum that started at 0 would hide this negative level; the cleared value is NaN instead.
  signal(-10, 3);  // the first level is the maximum, whatever it is
  EXPECT_EQ(tuner.signal_max, -10);
  EXPECT_EQ(tuner.stereo, 1);
  // The flag keeps its masked bit value, so set reads as 2, not 1.
  EXPECT_EQ(tuner.forced_mono, 2);
  signal(20, 0);
  signal(5, 1);
  EXPECT_EQ(tuner.signal, 5);
  EXPECT_EQ(tuner.signal_max, 20);
  // -10 + 20 + 5 = 15 over three samples, the pair an average can be taken from.
  EXPECT_EQ(tuner.signal_sum, 15);
  EXPECT_EQ(tuner.signal_samples, 3);
  EXPECT_EQ(tuner.stereo, 1);
  EXPECT_EQ(tuner.forced_mono, 0);

  // Unlike a repeated tuner_freq, which also turns the level itself into NaN.
  tuner_clear_signal();  // keeps the last level
  EXPECT_EQ(tuner.signal, 5);
  EXPECT_TRUE(std::isnan(tuner.signal_max));
  EXPECT_EQ(tuner.signal_samples, 0);
  EXPECT_EQ(tuner.stereo, 0);
}

TEST_F(TunerHandlers, InterferenceValues) {
  tuner_cci(I(12));
  tuner_aci(I(3));
  EXPECT_EQ(tuner.cci, 12);
  EXPECT_EQ(tuner.aci, 3);
}

// Group 0A: PTY 5, PS segment 0 carrying "AB".
constexpr const char* GROUP_0A = "123400A000004142";

// The text carries a PI of its own, yet the group is dropped whole until tuner_pi has delivered
// one.
TEST_F(TunerHandlers, GroupsWithoutPiAreDropped) {
  group("123400A00000414200");
  EXPECT_EQ(librds_get_pty(tuner.rds), LIBRDS_UNKNOWN);
  EXPECT_EQ(librds_get_pi(tuner.rds), LIBRDS_PI_UNKNOWN);
}

// Block B is 0x00A0, and its bits 9-5 give PTY 0x00A0 >> 5 = 5. Block D, 0x4142, holds the
// characters "AB".
TEST_F(TunerHandlers, GroupReachesTheDecoder) {
  tuner_pi(I(0x1234));
  group((std::string(GROUP_0A) + "00").c_str());
  EXPECT_EQ(librds_get_pi(tuner.rds), 0x1234u);
  EXPECT_EQ(librds_get_pty(tuner.rds), 5);
  EXPECT_EQ(librds_get_ps(tuner.rds)->content[0], 'A');
  EXPECT_EQ(librds_get_ps(tuner.rds)->content[1], 'B');

  group("123400A0000041ZZ00");  // not hexadecimal: nothing happens
  group("1234");
}

struct legacy_case_t {
  const char* name;
  const char* errors;  // legacy error byte
  bool rds_present;
  bool pi_clean, pty_known, ps_taken;
};

class TunerLegacy : public TunerHandlers, public testing::WithParamInterface<legacy_case_t> {};

// The rebuilt error byte shows in what the decoder takes: block A (PI),
// block B (PTY) and block D (PS characters, data threshold 0).
TEST_P(TunerLegacy, RebuildsTheErrorByte) {
  const legacy_case_t& c = GetParam();
  tuner_pi(I(0x1234));
  // The PI itself stays set, so the group is still processed; a countdown of 0 alone makes RDS
  // count as absent.
  if (!c.rds_present) tuner.rds_countdown = 0;
  // The pointer offset skips the four PI digits, leaving blocks B to D as the legacy message has
  // them.
  legacy((std::string(GROUP_0A + 4) + c.errors).c_str());
  EXPECT_EQ(librds_get_pi(tuner.rds) == 0x1234u, c.pi_clean);
  EXPECT_EQ(librds_get_pty(tuner.rds) == 5, c.pty_known);
  EXPECT_EQ(librds_get_ps(tuner.rds)->content[0] == 'A', c.ps_taken);
}

// The legacy byte has B in bits 1-0, C in 3-2 and D in 5-4; the rebuilt one has A in 7-6, B in
// 5-4, C in 3-2 and D in 1-0. Without RDS, block A is marked 3, so 0x00 becomes 0xC0 and the PI is
// refused. An error in B also costs the PS, because the group type and segment number are in that
// block.
INSTANTIATE_TEST_SUITE_P(Errors, TunerLegacy,
                         testing::Values(
                             // 0x01 (block B) becomes 0x10 while RDS is present, 0xD0 without.
                             legacy_case_t{"b_present", "01", true, true, false, false},
                             legacy_case_t{"b_absent", "01", false, false, false, false},
                             legacy_case_t{"clean_present", "00", true, true, true, true},
                             legacy_case_t{"clean_absent", "00", false, false, true, true},
                             // 0x10 (block D) becomes 0x01: PTY from a clean block B, no PS.
                             legacy_case_t{"d_present", "10", true, true, true, false},
                             // 0x04 (block C) stays: the PS in block D is still taken.
                             legacy_case_t{"c_present", "04", true, true, true, true},
                             // Bits 7-6 are dropped.
                             legacy_case_t{"high_bits_dropped", "C0", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerHandlers, LegacyGroupWithoutPiOrNotHexIsDropped) {
  legacy("00A00000414200");
  EXPECT_EQ(librds_get_pty(tuner.rds), LIBRDS_UNKNOWN);
  tuner_pi(I(0x1234));
  // The bad digits are in block D, but the intact block B is not used either: PTY stays unknown.
  legacy("00A0000041ZZ00");
  EXPECT_EQ(librds_get_pty(tuner.rds), LIBRDS_UNKNOWN);
}

struct gain_case_t {
  int gain, rf, ifg;
};

class TunerGain : public TunerHandlers, public testing::WithParamInterface<gain_case_t> {};

TEST_P(TunerGain, SetsBothFlags) {
  // Both start at 1, so an expected 0 proves that the handler wrote it.
  tuner.rfgain = tuner.ifgain = 1;
  tuner_gain(I(GetParam().gain));
  EXPECT_EQ(tuner.rfgain, GetParam().rf);
  EXPECT_EQ(tuner.ifgain, GetParam().ifg);
}

// The tens digit is the RF flag and the units digit the IF flag: 10 gives 1 and 0. A 5 sets
// neither.
INSTANTIATE_TEST_SUITE_P(Values, TunerGain,
                         testing::Values(gain_case_t{11, 1, 1}, gain_case_t{10, 1, 0},
                                         gain_case_t{1, 0, 1}, gain_case_t{0, 0, 0},
                                         gain_case_t{5, 0, 0}));

// The sign marks waiting and the magnitude is the value: -2 gives 2 with waiting set. INT_MIN has
// no positive counterpart in an int, so it becomes INT_MAX.
TEST_F(TunerHandlers, Rotator) {
  tuner_rotator(I(-2));
  EXPECT_EQ(tuner.rotator, 2);
  EXPECT_EQ(tuner.rotator_waiting, 1);
  tuner_rotator(I(0));
  EXPECT_EQ(tuner.rotator, 0);
  EXPECT_EQ(tuner.rotator_waiting, 0);
  tuner_rotator(I(INT_MIN));
  EXPECT_EQ(tuner.rotator, INT_MAX);
}

// A count of 2 arriving before ready leaves push_settings at 0; the next test shows that after
// ready the same count leaves it at 1.
TEST_F(TunerHandlers, OthersOnlineBeforeReadyKeepTheirSettings) {
  tuner_online(I(2));
  EXPECT_EQ(tuner.online, 2);
  EXPECT_EQ(tuner.push_settings, 0);
}

TEST_F(TunerHandlers, OthersOnlineAfterReadyChangeOnlyTheCount) {
  tuner_ready(I(0));
  tuner_online(I(2));
  tuner_online_guests(I(1));
  EXPECT_EQ(tuner.online, 2);
  EXPECT_EQ(tuner.online_guests, 1);
  EXPECT_EQ(tuner.push_settings, 1);
  tuner_online(I(1));
  EXPECT_EQ(tuner.push_settings, 1);
}

TEST_F(TunerHandlers, ReadyWithGuestAccess) {
  tuner_ready(I(1));
  EXPECT_EQ(tuner.ready, 1);
  EXPECT_EQ(tuner.guest, 1);
}

// An antenna change restarts the signal statistics either way; clear_rds decides only whether the
// PI goes too.
TEST_F(TunerHandlers, AntennaClearsRdsOnlyWhenSet) {
  tuner_freq(I(87500));
  tuner_pi(I(0x1234));
  signal(30);
  conf.antenna.clear_rds = FALSE;
  tuner_antenna(I(1));
  EXPECT_EQ(tuner.antenna, 1);
  EXPECT_EQ(tuner.pi, 0x1234);
  EXPECT_EQ(tuner.signal_samples, 0);
  conf.antenna.clear_rds = TRUE;
  tuner_antenna(I(2));
  EXPECT_EQ(tuner.pi, -1);
}

TEST_F(TunerHandlers, ModeResetsFilterAndRds) {
  tuner_filter(I(12));
  tuner_pi(I(0x1234));
  tuner_mode(I(1));
  EXPECT_EQ(tuner.mode, 1);
  EXPECT_EQ(tuner.filter, -1);
  EXPECT_EQ(tuner.pi, -1);
}

TEST_F(TunerHandlers, PlainSettings) {
  tuner_volume(I(80));
  tuner_agc(I(2));
  tuner_deemphasis(I(1));
  tuner_squelch(I(-1));
  tuner_daa(I(17));
  tuner_filter(I(-1));
  EXPECT_EQ(tuner.volume, 80);
  EXPECT_EQ(tuner.agc, 2);
  EXPECT_EQ(tuner.deemphasis, 1);
  EXPECT_EQ(tuner.squelch, -1);
  EXPECT_EQ(tuner.daa, 17);
  EXPECT_EQ(tuner.filter, -1);
}

TEST_F(TunerHandlers, DisconnectClearsStateButKeepsSettings) {
  tuner_set_offset(1, 100);
  tuner_volume(I(80));
  tuner_antenna(I(1));
  tuner_filter(I(5));
  tuner_rotator(I(-1));
  tuner.set_time_volume = 42;
  tuner_freq(I(87500));
  signal(30, 1);
  tuner_cci(I(5));
  tuner_pi(I(0x1234));
  // Sent before ready, so that push_settings is 0 by the time of the disconnect, which has to
  // bring it back to 1.
  tuner_online(I(3));
  tuner_ready(I(1));
  // Ownership goes to tuner_disconnect, so the test must not delete it.
  tuner.thread = new tuner_thread_t();

  tuner_disconnect(tuner.thread);  // frees the object
  EXPECT_EQ(tuner.thread, nullptr);
  EXPECT_EQ(tuner.freq, 0);
  EXPECT_EQ(tuner.prev_freq, 0);
  EXPECT_TRUE(std::isnan(tuner.signal));
  EXPECT_EQ(tuner.cci, -1);
  EXPECT_EQ(tuner.pi, -1);
  EXPECT_EQ(tuner.pi_err, INT_MAX);
  EXPECT_EQ(tuner.ready, 0);
  EXPECT_EQ(tuner.freq_valid, 0);
  EXPECT_EQ(tuner.guest, 0);
  EXPECT_EQ(tuner.online, 0);
  EXPECT_EQ(tuner.push_settings, 1);
  EXPECT_EQ(tuner.rotator, 0);
  // Still set from the -1 sent above, although the rotator value itself is cleared.
  EXPECT_EQ(tuner.rotator_waiting, 1);
  EXPECT_EQ(tuner.volume, 80);
  EXPECT_EQ(tuner.antenna, 1);
  EXPECT_EQ(tuner.filter, 5);
  EXPECT_EQ(tuner.offset[1], 100);
  EXPECT_EQ(tuner.set_time_volume, 42);
}

TEST_F(TunerHandlers, ClearRdsEmptiesTheDecoder) {
  tuner_pi(I(0x1234));
  group((std::string(GROUP_0A) + "00").c_str());
  ASSERT_EQ(librds_get_pty(tuner.rds), 5);
  tuner_clear_rds();
  EXPECT_EQ(librds_get_pty(tuner.rds), LIBRDS_UNKNOWN);
  EXPECT_EQ(librds_string_get_available(librds_get_ps(tuner.rds)), 0);
  EXPECT_EQ(tuner.pi_time, 0);
}

struct configure_case_t {
  const char* name;
  gboolean progressive, prog_override;
  int info, data;
  int want_info, want_data;
};

class TunerConfigure : public TunerHandlers,
                       public testing::WithParamInterface<configure_case_t> {};

// The override raises both thresholds to 2, but only together with progressive mode. Otherwise the
// configured values are used, limited to 0 to 2: -1 becomes 0 and 7 becomes 2.
TEST_P(TunerConfigure, CopiesTheTextSettings) {
  const configure_case_t& c = GetParam();
  conf.rds.ps_progressive = c.progressive;
  conf.rds.ps_prog_override = c.prog_override;
  conf.rds.ps_info_error = c.info;
  conf.rds.ps_data_error = c.data;
  // RadioText gets the same settings shifted, to see that they stay apart.
  conf.rds.rt_progressive = !c.progressive;
  conf.rds.rt_prog_override = c.prog_override;
  conf.rds.rt_info_error = 1;
  conf.rds.rt_data_error = 0;
  tuner_rds_configure();
  EXPECT_EQ(librds_get_text_correction(tuner.rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO),
            c.want_info);
  EXPECT_EQ(librds_get_text_correction(tuner.rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA),
            c.want_data);
  EXPECT_EQ(librds_get_text_progressive(tuner.rds, LIBRDS_TEXT_PS), (bool)c.progressive);
  EXPECT_EQ(librds_get_text_progressive(tuner.rds, LIBRDS_TEXT_RT), !c.progressive);
  // RadioText is progressive exactly when PS is not, so its override takes effect just in the
  // override_without_progressive case, raising 1 to 2.
  const int rt_info = !c.progressive && c.prog_override ? 2 : 1;
  EXPECT_EQ(librds_get_text_correction(tuner.rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO), rt_info);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TunerConfigure,
    testing::Values(configure_case_t{"override", TRUE, TRUE, 0, 1, 2, 2},
                    configure_case_t{"progressive_only", TRUE, FALSE, 0, 1, 0, 1},
                    configure_case_t{"override_without_progressive", FALSE, TRUE, 1, 0, 1, 0},
                    configure_case_t{"out_of_range_clamped", FALSE, FALSE, -1, 7, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
