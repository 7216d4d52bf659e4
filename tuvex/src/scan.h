#pragma once
// The scan window.

struct tuner_scan_t;

void scan_update(tuner_scan_t* scan);  // takes ownership
void scan_update_value(int freq, float level);
void scan_force_redraw();

// Prepares the module at start-up; no window yet.
void scan_init();
// Opens the scan window, or presents it when open.
void scan_dialog();
// The scan keys of the main window.
void scan_try_toggle(bool continuous);
void scan_try_prev();
void scan_try_next();
