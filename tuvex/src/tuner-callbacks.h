#pragma once
// Handlers of the tuner's messages. The reader thread queues each one on the
// main loop with the value it parsed; each applies the value to the tuner
// record, calls the display update and returns G_SOURCE_REMOVE. Integers
// come as GINT_TO_POINTER values; pointer values belong to the handler.

#include <glib.h>

gboolean tuner_freq(gpointer freq);                // T
gboolean tuner_signal(gpointer signal);            // S, a tuner_signal_t*
gboolean tuner_cci(gpointer cci);                  // S, after the first comma
gboolean tuner_aci(gpointer aci);                  // S, after the second comma
gboolean tuner_pi(gpointer value);                 // P: PI | error level << 16
gboolean tuner_rds_new(gpointer group);            // R, 18 characters, g_malloc'd
gboolean tuner_rds_legacy(gpointer group);         // R, 14 characters, g_malloc'd
gboolean tuner_scan(gpointer scan);                // U, a tuner_scan_t*
gboolean tuner_pilot(gpointer pilot);              // N
gboolean tuner_volume(gpointer volume);            // Y
gboolean tuner_agc(gpointer agc);                  // A
gboolean tuner_deemphasis(gpointer deemphasis);    // D
gboolean tuner_squelch(gpointer squelch);          // Q
gboolean tuner_daa(gpointer daa);                  // V
gboolean tuner_sampling_interval(gpointer ms);     // I
gboolean tuner_antenna(gpointer antenna);          // Z
gboolean tuner_gain(gpointer gain);                // G
gboolean tuner_mode(gpointer mode);                // M
gboolean tuner_filter(gpointer filter);            // F
gboolean tuner_rotator(gpointer rotator);          // C
gboolean tuner_online(gpointer users);             // o
gboolean tuner_online_guests(gpointer guests);     // o, after the comma
gboolean tuner_ready(gpointer guest);              // OK (0), a1 (1)
gboolean tuner_unauthorized(gpointer unused);      // a0
gboolean tuner_event(gpointer unused);             // !
gboolean tuner_disconnect(gpointer thread);        // end of link, a tuner_thread_t*
