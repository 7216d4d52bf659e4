#pragma once
// Handlers of the tuner's messages. The reader thread queues each one on the
// main loop with the value it parsed; each applies the value to the tuner
// record, calls the display update and returns G_SOURCE_REMOVE. Integers
// come as GINT_TO_POINTER values; pointer values belong to the handler.

#include <glib.h>

#include <cstdint>

struct tuner_scan_t;

gboolean tuner_freq(gpointer freq);              // T
gboolean tuner_signal(gpointer signal);          // S, a tuner_signal_t*
gboolean tuner_cci(gpointer cci);                // S, after the first comma
gboolean tuner_aci(gpointer aci);                // S, after the second comma
gboolean tuner_pi(gpointer value);               // P: PI | error level << 16
gboolean tuner_rds_new(gpointer group);          // R, 18 characters, g_malloc'd
gboolean tuner_rds_legacy(gpointer group);       // R, 14 characters, g_malloc'd
gboolean tuner_scan(gpointer scan);              // U, a tuner_scan_t*
gboolean tuner_pilot(gpointer pilot);            // N
gboolean tuner_volume(gpointer volume);          // Y
gboolean tuner_agc(gpointer agc);                // A
gboolean tuner_deemphasis(gpointer deemphasis);  // D
gboolean tuner_squelch(gpointer squelch);        // Q
gboolean tuner_daa(gpointer daa);                // V
gboolean tuner_sampling_interval(gpointer ms);   // I
gboolean tuner_antenna(gpointer antenna);        // Z
gboolean tuner_gain(gpointer gain);              // G
gboolean tuner_mode(gpointer mode);              // M
gboolean tuner_filter(gpointer filter);          // F
gboolean tuner_rotator(gpointer rotator);        // C
gboolean tuner_online(gpointer users);           // o
gboolean tuner_online_guests(gpointer guests);   // o, after the comma
gboolean tuner_ready(gpointer guest);            // OK (0), a1 (1)
gboolean tuner_unauthorized(gpointer unused);    // a0
gboolean tuner_event(gpointer unused);           // !
gboolean tuner_disconnect(gpointer thread);      // end of link, a tuner_thread_t*

// Where the handlers send what they applied: the display, the RDS details,
// the logs and the links. The window fills it (ui_tuner_update_connect);
// until then every member does nothing and update_scan frees the scan.
struct tuner_outlets_t {
  void (*update_freq)();
  void (*update_mode)();
  void (*update_stereo_flag)();
  void (*update_rds_flag)();
  void (*update_signal)();
  void (*update_cci)();
  void (*update_aci)();
  void (*update_pi)();
  void (*update_pi_received)(int pi, int err);
  void (*update_tp)();
  void (*update_ta)();
  void (*update_ms)();
  void (*update_pty)();
  void (*update_ecc)();
  void (*update_ps)();
  void (*update_rt)(int index);
  void (*update_af)(uint8_t code);
  void (*clear_af)();
  void (*update_filter)();
  void (*update_rotator)();
  void (*update_scan)(tuner_scan_t* scan);
  void (*update_pilot)(int value);
  void (*update_disconnected)();
  void (*action)();
  void (*unauthorized)();
  void (*rds_details_dirty)();
  void (*rdsspy_send)(const uint16_t blocks[4], uint8_t errors);
  void (*rdsspy_reset)();
  void (*rds_record_group)(const uint16_t blocks[4], const uint8_t levels[4]);
  void (*rds_record_tuned)(int freq);
  void (*log_ps)(const char* ps, int has_errors);
  void (*log_rt)(int index, const char* text);
  void (*log_cleanup)();
  void (*stationlist_ps)(const char* ps);
  void (*stationlist_rt)(int index, const char* text);
};
extern tuner_outlets_t tuner_outlets;
