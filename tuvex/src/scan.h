#pragma once
// The scan window.

struct tuner_scan_t;

void scan_update(tuner_scan_t* scan);  // takes ownership
void scan_update_value(int freq, float level);
void scan_force_redraw();
