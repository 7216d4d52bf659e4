#include "ui-tuner-update.h"

#include "tuner-scan.h"

// The main window's display is not built yet; until then the tuner's reports
// change only the tuner record.
void ui_update_freq() {}
void ui_update_mode() {}
void ui_update_stereo_flag() {}
void ui_update_rds_flag() {}
void ui_update_signal() {}
void ui_update_cci() {}
void ui_update_aci() {}
void ui_update_pi() {}
void ui_update_tp() {}
void ui_update_ta() {}
void ui_update_ms() {}
void ui_update_pty() {}
void ui_update_ecc() {}
void ui_update_ps() {}
void ui_update_rt(int) {}
void ui_update_af(uint8_t) {}
void ui_clear_af() {}
void ui_update_filter() {}
void ui_update_rotator() {}
void ui_update_scan(tuner_scan_t* scan) { tuner_scan_free(scan); }
void ui_update_pilot(int) {}
void ui_update_disconnected() {}
void ui_action() {}
void ui_unauthorized() {}
