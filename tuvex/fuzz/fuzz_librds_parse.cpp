// Feeds arbitrary input to the RDS decoder. The first two bytes choose the
// text settings; if the top bit of the first is set, the rest is read as raw
// groups (four blocks and an error byte, 9 bytes each), otherwise as lines of
// group text for librds_parse_string. Text invariants are checked throughout.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "librds/librds.h"
#include "rds-utils.h"

namespace {

// Traps instead of returning an error, so a broken invariant ends the run at once as a crash. The
// terminator must sit at content[cap] whatever the text, and a position still marked empty must
// hold a space, so unreceived characters can be shown as they are.
void check_text(const librds_string_t* t) {
  uint8_t cap = librds_string_get_capacity(t);
  if (cap != LIBRDS_PS_LENGTH && cap != LIBRDS_RT_LENGTH) __builtin_trap();
  if (t->content[cap] != 0 || librds_string_get_length(t) > cap) __builtin_trap();
  for (int i = 0; i < cap; i++) {
    if (t->errors[i] > LIBRDS_STRING_EMPTY) __builtin_trap();
    if (t->errors[i] == LIBRDS_STRING_EMPTY && t->content[i] != ' ') __builtin_trap();
  }
}

// In RDS, codes above 204 are fillers, counts and special marks, which must not be reported as
// frequencies.
void check_af(uint8_t code, void*) {
  if (code < 1 || code > 204) __builtin_trap();
}

void check_ps(const librds_string_t* t, void*) { check_text(t); }

// The user pointer is the decoder itself. The flag is tested first, so librds_get_rt is not called
// with a number other than 0 or 1.
void check_rt(const librds_string_t* t, uint8_t flag, void* user) {
  auto* rds = static_cast<librds_t*>(user);
  if (flag > 1 || t != librds_get_rt(rds, flag)) __builtin_trap();
  check_text(t);
}

void check_ct(const librds_ct_t* ct, void*) {
  if (ct->hour > 23 || ct->minute > 59 || ct->offset > 28 || ct->offset < -28 || ct->month < 1 ||
      ct->month > 12 || ct->day < 1 || ct->day > 31)
    __builtin_trap();
}

void check_ptyn(const librds_string_t* t, void*) { check_text(t); }

void check_oda(const librds_oda_t*, uint8_t count, void*) {
  if (count < 1 || count > LIBRDS_ODA_MAX) __builtin_trap();
}

void check_rtplus(const librds_rtplus_t* r, void*) {
  // start + length must itself be a valid index: a tag starting at 0 may have a length of at most
  // LIBRDS_RT_LENGTH - 1.
  for (const auto& tag : r->tags)
    if (tag.valid && tag.start + tag.length >= LIBRDS_RT_LENGTH) __builtin_trap();
}

void check_eon(const librds_eon_t* on, void*) { check_text(&on->ps); }

// Every extended field stays within its bounds.
void check_extended(const librds_t* rds) {
  uint8_t n;
  librds_get_eon(rds, &n);
  if (n > LIBRDS_EON_MAX) __builtin_trap();
  librds_get_oda(rds, &n);
  if (n > LIBRDS_ODA_MAX) __builtin_trap();
  const librds_stats_t* st = librds_get_stats(rds);
  // Each group has four blocks, so a window of 10 groups allows at most 40 corrected and lost
  // blocks together.
  if (st->window_len > LIBRDS_STATS_WINDOW || st->corrected + st->lost > 4 * st->window_len)
    __builtin_trap();
  uint16_t out[LIBRDS_RT_LENGTH + 1];
  // The limit of 8 is far below the array's size, to exercise cutting the text short; 7 leaves
  // room for a terminator.
  for (uint8_t type = 0; type < LIBRDS_RTPLUS_TYPES; type++)
    if (librds_get_rtplus_text(rds, type, out, 8) > 7) __builtin_trap();
  check_text(librds_get_ptyn(rds));
}

void render(const librds_string_t* t, bool progressive) {
  char* plain = rds_utils_text(t);
  char* markup = rds_utils_text_markup(t, progressive);
  if (!g_utf8_validate(plain, -1, nullptr) || !g_utf8_validate(markup, -1, nullptr))
    __builtin_trap();
  g_free(plain);
  g_free(markup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Static, so it must be initialised again for each input.
  static librds_t rds;
  librds_init(&rds);
  librds_set_user_data(&rds, &rds);
  librds_register_af(&rds, check_af);
  librds_register_ps(&rds, check_ps);
  librds_register_rt(&rds, check_rt);
  librds_register_ct(&rds, check_ct);
  librds_register_ptyn(&rds, check_ptyn);
  librds_register_oda(&rds, check_oda);
  librds_register_rtplus(&rds, check_rtplus);
  librds_register_eon(&rds, check_eon);
  // With s = 0x86, PS gets info level 2 and data level 1, RadioText gets info level 0, and the
  // input is read as raw groups.
  uint8_t s = data[0], p = data[1];
  librds_set_text_correction(&rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO, s & 3);
  librds_set_text_correction(&rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, (s >> 2) & 3);
  librds_set_text_correction(&rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO, (s >> 4) & 3);
  librds_set_text_correction(&rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_DATA, p & 3);
  librds_set_text_progressive(&rds, LIBRDS_TEXT_PS, p & 4);
  librds_set_text_progressive(&rds, LIBRDS_TEXT_RT, p & 8);
  data += 2;
  size -= 2;

  if (s & 0x80) {
    // A tail shorter than 9 bytes is dropped.
    for (; size >= 9; data += 9, size -= 9) {
      librds_group_t g{uint16_t(data[0] << 8 | data[1]), uint16_t(data[2] << 8 | data[3]),
                       uint16_t(data[4] << 8 | data[5]), uint16_t(data[6] << 8 | data[7])};
      uint8_t e = data[8];
      // Two bits per block, the first block highest: 0x1B gives 0, 1, 2, 3.
      librds_error_t errors{uint8_t(e >> 6), uint8_t((e >> 4) & 3), uint8_t((e >> 2) & 3),
                            uint8_t(e & 3)};
      librds_parse(&rds, &g, &errors);
      if (p & 0x80) librds_clear(&rds);
    }
  } else {
    char line[64];
    while (size > 0) {
      const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
      size_t n = nl ? static_cast<size_t>(nl - data) : size;
      size_t copy = n < sizeof line - 1 ? n : sizeof line - 1;
      std::memcpy(line, data, copy);
      line[copy] = 0;
      librds_parse_string(&rds, line);
      // At least 1, since size is above zero, so the loop ends even on empty lines.
      size_t step = nl ? n + 1 : n;
      data += step;
      size -= step;
    }
  }

  // Checks the final state too, which covers inputs that triggered no callback.
  check_extended(&rds);
  check_text(librds_get_ps(&rds));
  check_text(librds_get_rt(&rds, 0));
  check_text(librds_get_rt(&rds, 1));
  if (librds_get_pty(&rds) > 31 && librds_get_pty(&rds) != LIBRDS_UNKNOWN) __builtin_trap();
  render(librds_get_ps(&rds), p & 4);
  render(librds_get_rt(&rds, 0), p & 8);
  render(librds_get_rt(&rds, 1), p & 8);
  return 0;
}
