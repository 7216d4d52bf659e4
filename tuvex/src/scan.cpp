#include "scan.h"

#include "tuner-scan.h"

// The scan window is not built yet: a delivered scan is released at once.
void scan_update(tuner_scan_t* scan) { tuner_scan_free(scan); }
void scan_update_value(int, float) {}
void scan_force_redraw() {}
void scan_init() {}
void scan_dialog() {}
void scan_try_toggle(bool) {}
void scan_try_prev() {}
void scan_try_next() {}
