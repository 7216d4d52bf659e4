#pragma once
// Display updates: each turns a change of the tuner record into widget
// contents and passes it on to the outside links.

#include <cstdint>

struct tuner_scan_t;

void ui_update_freq();
void ui_update_mode();
void ui_update_stereo_flag();
void ui_update_rds_flag();
void ui_update_signal();
void ui_update_cci();
void ui_update_aci();
void ui_update_pi();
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
