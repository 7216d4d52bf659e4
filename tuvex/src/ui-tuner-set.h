#pragma once
// Every command the program sends to the tuner. Each reads its value from the
// main window's control (or takes it as an argument), remembers what must be
// remembered and writes one line; the tuner's echo updates the tuner record.

#include <cstdint>

#include <glib.h>

enum {
  TUNER_FREQ_DOWN = 0,   // one channel down
  TUNER_FREQ_UP = 1,     // one channel up
  TUNER_FREQ_ROUND = 2,  // the nearest channel
};

enum {
  TUNER_ROTATOR_CW = 1,
  TUNER_ROTATOR_CCW = 2,
};

// The window's controls the commands read, set by the window
// (ui_controls_connect from ui_init). Until then each reads what an absent
// control reads: index -1, value 0, not pressed, antenna 0.
struct tuner_set_controls_t {
  int (*bandwidth)();   // index in the filter table
  int (*deemphasis)();  // index
  double (*volume)();
  double (*squelch)();
  int (*antenna)();  // index
  int (*agc)();      // index
  bool (*rf_gain)();
  bool (*if_gain)();
  double (*alignment)();
  bool (*rotator_cw)();
  bool (*rotator_ccw)();
  // Releases one rotator button (TUNER_ROTATOR_CW or _CCW) without a command.
  void (*rotator_release)(int button);
  // The antenna for a frequency, and the same with the antenna list switched to it.
  int (*antenna_for)(int freq);
  int (*antenna_switch)(int freq);
};
extern tuner_set_controls_t tuner_set_controls;

// Wall-clock time in microseconds used by the commands and by the control
// synchronisation; g_get_real_time unless a test replaces it.
extern gint64 (*tuner_set_clock)();
gint64 tuner_set_now_us();
gint64 tuner_set_now_ms();

// Frequencies are displayed frequencies in kHz (without the antenna offset).
// Frequencies outside what the command carries are not sent.
void tuner_set_frequency(int freq);
// The current frequency plus delta kHz (step buttons, fine tuning, jumps).
void tuner_set_frequency_by(int delta);
void tuner_modify_frequency(int direction);
void tuner_modify_frequency_full(int base, int step, int direction);
void tuner_set_frequency_prev();

void tuner_set_mode(int mode);
void tuner_set_bandwidth();
void tuner_set_deemphasis();
void tuner_set_volume();
void tuner_set_squelch();
void tuner_set_antenna();
void tuner_set_agc();
void tuner_set_gain();
void tuner_set_alignment();
void tuner_set_forced_mono(int on);
void tuner_set_stereo_test();
void tuner_set_sampling_interval(int interval, int fast);
// Connected to both rotator toggles with the direction as data (swapped).
void tuner_set_rotator(intptr_t direction);

// The local settings, sent when the tuner has become ready after connecting:
// volume, squelch, mode, antenna, the initial frequency, AGC, bandwidth,
// de-emphasis and gain, in this order.
void tuner_push_settings();

// Forgets the pending tuning request (tests).
void tuner_set_reset_request();
