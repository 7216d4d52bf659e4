#include "librds/librds.h"

#include <cstdlib>
#include <cstring>

librds_t* librds_new() {
  auto* rds = static_cast<librds_t*>(std::calloc(1, sizeof(librds_t)));
  if (rds)
    librds_init(rds);
  return rds;
}

void librds_free(librds_t* rds) { std::free(rds); }

void librds_init(librds_t* rds) {
  std::memset(rds, 0, sizeof(*rds));
  librds_string_init(&rds->ps, LIBRDS_PS_LENGTH);
  librds_string_init(&rds->rt[0], LIBRDS_RT_LENGTH);
  librds_string_init(&rds->rt[1], LIBRDS_RT_LENGTH);
  librds_clear(rds);
}

void librds_clear(librds_t* rds) {
  rds->pi = LIBRDS_PI_UNKNOWN;
  rds->tp = LIBRDS_UNKNOWN;
  rds->ta = LIBRDS_UNKNOWN;
  rds->ms = LIBRDS_UNKNOWN;
  rds->pty = LIBRDS_UNKNOWN;
  rds->ecc = LIBRDS_ECC_UNKNOWN;
  librds_af_clear(rds->af);
  librds_string_clear(&rds->ps);
  librds_string_clear(&rds->rt[0]);
  librds_string_clear(&rds->rt[1]);
  rds->rt_flag = -1;
}

void librds_set_text_correction(librds_t* rds, uint8_t text, uint8_t kind, uint8_t level) {
  if (text > LIBRDS_TEXT_RT || kind > LIBRDS_CORRECTION_DATA)
    return;
  rds->correction[text][kind] = level > LIBRDS_CORRECTION_MAX ? LIBRDS_CORRECTION_MAX : level;
}

uint8_t librds_get_text_correction(const librds_t* rds, uint8_t text, uint8_t kind) {
  if (text > LIBRDS_TEXT_RT || kind > LIBRDS_CORRECTION_DATA)
    return 0;
  return rds->correction[text][kind];
}

void librds_set_text_progressive(librds_t* rds, uint8_t text, bool on) {
  if (text <= LIBRDS_TEXT_RT)
    rds->progressive[text] = on ? 1 : 0;
}

bool librds_get_text_progressive(const librds_t* rds, uint8_t text) {
  return text <= LIBRDS_TEXT_RT && rds->progressive[text];
}

uint32_t librds_get_pi(const librds_t* rds) { return rds->pi; }
uint8_t librds_get_tp(const librds_t* rds) { return rds->tp; }
uint8_t librds_get_ta(const librds_t* rds) { return rds->ta; }
uint8_t librds_get_ms(const librds_t* rds) { return rds->ms; }
uint8_t librds_get_pty(const librds_t* rds) { return rds->pty; }
uint16_t librds_get_ecc(const librds_t* rds) { return rds->ecc; }
const uint8_t* librds_get_af(const librds_t* rds) { return rds->af; }
const librds_string_t* librds_get_ps(const librds_t* rds) { return &rds->ps; }
const librds_string_t* librds_get_rt(const librds_t* rds, uint8_t flag) {
  return &rds->rt[flag ? 1 : 0];
}
int8_t librds_get_rt_flag(const librds_t* rds) { return rds->rt_flag; }

void librds_set_user_data(librds_t* rds, void* user_data) { rds->user_data = user_data; }
void librds_register_pi(librds_t* rds, librds_callback_pi_t cb) { rds->callback_pi = cb; }
void librds_register_pty(librds_t* rds, librds_callback_pty_t cb) { rds->callback_pty = cb; }
void librds_register_tp(librds_t* rds, librds_callback_tp_t cb) { rds->callback_tp = cb; }
void librds_register_ta(librds_t* rds, librds_callback_ta_t cb) { rds->callback_ta = cb; }
void librds_register_ms(librds_t* rds, librds_callback_ms_t cb) { rds->callback_ms = cb; }
void librds_register_ecc(librds_t* rds, librds_callback_ecc_t cb) { rds->callback_ecc = cb; }
void librds_register_af(librds_t* rds, librds_callback_af_t cb) { rds->callback_af = cb; }
void librds_register_ps(librds_t* rds, librds_callback_ps_t cb) { rds->callback_ps = cb; }
void librds_register_rt(librds_t* rds, librds_callback_rt_t cb) { rds->callback_rt = cb; }
