/*
 * Turns tuning and control requests into short text commands passed to tuner_write. Frequency
 * changes meet in send_frequency, which adds the antenna offset, drops a pending repeat and
 * remembers what it sent. The other setters format a value directly, and those with a set_time_
 * field in the tuner record stamp it. Controls are reached through the tuner_set_controls table,
 * so this code holds no widgets itself.
 */
#include "ui-tuner-set.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "conf.h"
#include "tuner-filters.h"
#include "tuner.h"

// Both helpers below call through this pointer, so replacing it moves the repeat check and the
// set_time_ stamps together.
gint64 (*tuner_set_clock)() = g_get_real_time;

gint64 tuner_set_now_us() { return tuner_set_clock(); }
gint64 tuner_set_now_ms() { return tuner_set_clock() / 1000; }

// The commands call these entries without a null check, so each one must stay callable.
tuner_set_controls_t tuner_set_controls = {
    .bandwidth = [] { return -1; },
    .deemphasis = [] { return -1; },
    .volume = [] { return 0.0; },
    .squelch = [] { return 0.0; },
    .antenna = [] { return -1; },
    .agc = [] { return -1; },
    .rf_gain = [] { return false; },
    .if_gain = [] { return false; },
    .alignment = [] { return 0.0; },
    .rotator_cw = [] { return false; },
    .rotator_ccw = [] { return false; },
    .rotator_release = [](int) {},
    .antenna_for = [](int) { return 0; },
    .antenna_switch = [](int) { return 0; },
};

namespace {

// The last frequency request: raw frequency (with the antenna offset) and
// when it was sent. A request still pending is not repeated within a second.
int freq_waiting = -1;
gint64 last_request = 0;

// Compared with <=, so a repeat passes again from 1,000,000 us on.
constexpr gint64 REQUEST_REPEAT_US = 999999;

// The format must hold exactly one long conversion. A letter, the longest 64-bit number and the
// terminator take 22 of the 32 bytes.
void send(const char* format, long value) {
  char command[32];
  snprintf(command, sizeof(command), format, value);
  tuner_write(tuner.thread, command);
}

// The cast turns a negative index such as -1 into a huge one, so a single comparison rejects both
// ends; the offset is then 0.
int antenna_offset(int antenna) {
  return static_cast<unsigned>(antenna) < G_N_ELEMENTS(tuner.offset) ? tuner.offset[antenna] : 0;
}

bool carried(int64_t freq) { return freq >= INT_MIN && freq <= INT_MAX; }

// Targets are 64-bit, so that no step from any frequency the tuner reports
// overflows; what the command cannot carry is not sent.
void send_frequency(int64_t target) {
  if (!carried(target)) return;
  const int t = static_cast<int>(target);
  const int64_t raw = target + antenna_offset(tuner_set_controls.antenna_for(t));
  // Checked a second time because the offset can push a target near the limit out of range.
  if (!carried(raw)) return;
  gint64 now = tuner_set_now_us();
  // Dropped only while the tuner still reports another frequency; once it reports raw, the same
  // request is sent again.
  if (now - last_request <= REQUEST_REPEAT_US && raw == freq_waiting && raw != tuner.freq) return;
  send("T%ld", static_cast<long>(raw));
  // Reached only for a request really sent, so a dropped one leaves the antenna list alone.
  tuner_set_controls.antenna_switch(t);
  freq_waiting = static_cast<int>(raw);
  last_request = now;
}

}  // namespace

void tuner_set_reset_request() {
  freq_waiting = -1;
  last_request = 0;
}

void tuner_set_frequency(int freq) { send_frequency(freq); }

void tuner_set_frequency_by(int delta) {
  send_frequency(static_cast<int64_t>(tuner_get_freq()) + delta);
}

// The raster follows the current frequency, not the target: 300 is still on the 9 kHz raster from
// 99, so one step up gives 306.
void tuner_modify_frequency(int direction) {
  int f = tuner_get_freq();
  int base, step;
  if (f <= 300) {
    base = 99;
    step = 9;
  } else if (f <= 1900) {
    base = conf.interface.mw_10k_steps ? 100 : 99;
    step = conf.interface.mw_10k_steps ? 10 : 9;
  } else if (f <= 30000) {
    base = 1900;
    step = 10;
  } else if (f >= 65750 && f <= 74000) {
    base = 65750;
    step = 30;
  } else {
    base = 0;
    step = 100;
  }
  tuner_modify_frequency_full(base, step, direction);
}

void tuner_modify_frequency_full(int base, int step, int direction) {
  // A zero step would divide by zero in the remainder below.
  if (step <= 0) return;
  int f = tuner_get_freq();
  // Unsigned, so that a frequency below the base still lands on the raster.
  int r = static_cast<int>((static_cast<uint32_t>(f) - static_cast<uint32_t>(base)) %
                           static_cast<uint32_t>(step));
  int64_t target;
  // With base 0 and step 100, 98537 leaves r = 37: up gives 98600, down and round give 98500. On a
  // channel r is 0, and up or down moves a whole step.
  switch (direction) {
    case TUNER_FREQ_UP:
      target = r ? (int64_t{f} - r) + step : int64_t{f} + step;
      break;
    case TUNER_FREQ_DOWN:
      target = r ? int64_t{f} - r : int64_t{f} - step;
      break;
    case TUNER_FREQ_ROUND:
      target = (!r || r < step / 2) ? int64_t{f} - r : (int64_t{f} - r) + step;
      break;
    default:
      return;
  }
  send_frequency(target);
}

void tuner_set_frequency_prev() {
  // Right after connecting there is no previous frequency to go back to.
  if (!tuner.prev_freq) return;
  // prev_freq includes its antenna's offset; it comes off here because send_frequency adds the
  // offset of the antenna chosen for the target.
  send_frequency(int64_t{tuner.prev_freq} - antenna_offset(tuner.prev_antenna));
}

void tuner_set_mode(int mode) { send("M%ld", mode); }

void tuner_set_bandwidth() {
  send("F%ld", tuner_filter_from_index(tuner_set_controls.bandwidth()));
  tuner.set_time_filter = tuner_set_now_ms();
}

void tuner_set_deemphasis() {
  int index = tuner_set_controls.deemphasis();
  conf.tuner.deemphasis = index;
  tuner.set_time_deemphasis = tuner_set_now_ms();
  send("D%ld", index);
}

void tuner_set_volume() {
  long value = std::lround(tuner_set_controls.volume());
  conf.tuner.volume = static_cast<int>(value);
  tuner.set_time_volume = tuner_set_now_ms();
  send("Y%ld", value);
}

void tuner_set_squelch() {
  long value = std::lround(tuner_set_controls.squelch());
  tuner.set_time_squelch = tuner_set_now_ms();
  send("Q%ld", value);
}

void tuner_set_antenna() {
  int index = tuner_set_controls.antenna();
  tuner.set_time_antenna = tuner_set_now_ms();
  // No selection (-1) is sent as antenna 0.
  send("Z%ld", index < 0 ? 0 : index);
}

void tuner_set_agc() {
  int index = tuner_set_controls.agc();
  conf.tuner.agc = index;
  tuner.set_time_agc = tuner_set_now_ms();
  send("A%ld", index);
}

void tuner_set_gain() {
  bool rf = tuner_set_controls.rf_gain();
  bool ifg = tuner_set_controls.if_gain();
  conf.tuner.rfgain = rf;
  conf.tuner.ifgain = ifg;
  tuner.set_time_gain = tuner_set_now_ms();
  // RF gain is the tens digit and IF gain the units, padded to two: IF alone gives G01, RF alone
  // G10.
  send("G%02ld", rf * 10 + ifg);
}

void tuner_set_alignment() {
  tuner.set_time_daa = tuner_set_now_ms();
  send("V%ld", std::lround(tuner_set_controls.alignment()));
}

void tuner_set_forced_mono(int on) { tuner_write(tuner.thread, on ? "B1" : "B0"); }

void tuner_set_stereo_test() {
  tuner.set_time_pilot = tuner_set_now_ms();
  tuner_write(tuner.thread, "N");
}

void tuner_set_sampling_interval(int interval, int fast) {
  char command[32];
  snprintf(command, sizeof(command), "I%d,%d", interval, fast ? 1 : 0);
  tuner_write(tuner.thread, command);
}

// Pressing one direction while the other is down releases the other button first, then sends the
// new direction. With neither down, C0 goes out whatever the direction argument says.
void tuner_set_rotator(intptr_t direction) {
  bool cw = tuner_set_controls.rotator_cw();
  bool ccw = tuner_set_controls.rotator_ccw();
  if (!cw && !ccw) {
    send("C%ld", 0);
  } else if (direction == TUNER_ROTATOR_CW && ccw) {
    tuner_set_controls.rotator_release(TUNER_ROTATOR_CCW);
    send("C%ld", TUNER_ROTATOR_CW);
  } else if (direction == TUNER_ROTATOR_CCW && cw) {
    tuner_set_controls.rotator_release(TUNER_ROTATOR_CW);
    send("C%ld", TUNER_ROTATOR_CCW);
  } else {
    send("C%ld", static_cast<long>(direction));
  }
  tuner.set_time_rotator = tuner_set_now_ms();
}

// Mode comes from the tuner record and the frequency from the configuration; the rest is read from
// the controls. The antenna goes before the frequency, whose antenna_switch may still move the
// list.
void tuner_push_settings() {
  tuner_set_volume();
  tuner_set_squelch();
  tuner_set_mode(tuner.mode);
  tuner_set_antenna();
  tuner_set_frequency(conf.interface.initial_freq);
  tuner_set_agc();
  tuner_set_bandwidth();
  tuner_set_deemphasis();
  tuner_set_gain();
}
