#pragma once
// Display updates: each turns a change of the tuner record into widget
// contents and passes it on to the outside links.

#include <cstdint>

#include <glib.h>

struct tuner_scan_t;

void ui_update_freq();
void ui_update_mode();
void ui_update_stereo_flag();
void ui_update_rds_flag();
void ui_update_signal();
void ui_update_cci();
void ui_update_aci();
void ui_update_pi();
// Every PI the handler accepts, with the error level of this reception.
void ui_update_pi_received(int pi, int err);
void ui_update_tp();
void ui_update_ta();
void ui_update_ms();
void ui_update_pty();
void ui_update_ecc();
void ui_update_ps();
void ui_update_rt(int index);
void ui_update_af(uint8_t code);
void ui_clear_af();
void ui_update_filter();
void ui_update_rotator();
void ui_update_scan(tuner_scan_t* scan);  // takes ownership
void ui_update_pilot(int value);
void ui_update_disconnected();
void ui_action();
void ui_unauthorized();

// Starts the 100 ms synchronisation of the controls with the tuner's state.
void ui_update_service();
// One pass of that synchronisation; always TRUE.
gboolean update_service(gpointer data);
// The window title; a one-shot timeout that re-arms itself every second.
gboolean ui_update_title(gpointer data);

// Milliseconds a control is left alone after the user changed it.
inline constexpr gint64 UI_UPDATE_HOLD_MS = 2000;

// Sees every ECC that goes to the RDS log (tests).
extern void (*ui_update_ecc_hook)(const char* country, uint8_t ecc);

void ui_toggle_ps_mode();
void ui_toggle_rt_mode();

// Sends what the tuner handlers apply to this window, its RDS details, the
// logs and the links (tuner_outlets); ui_init calls it.
void ui_tuner_update_connect();
