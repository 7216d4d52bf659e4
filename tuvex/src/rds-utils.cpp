/*
 * Turns decoded RDS values into strings for display. Programme types and countries are looked up
 * in fixed tables, and the returned pointers refer to static text that must not be freed. Decoded
 * strings are walked character by character into newly allocated UTF-8, either plain or as Pango
 * markup that shows the error levels.
 */
#include "rds-utils.h"

#include <glib.h>

namespace {

// Indexed by scheme, then by code: code 10 is "Pop M" in the first list and "Country" in the
// second.
const char* const pty_list[2][32] = {
    {"None",    "News",    "Affairs",  "Info",   "Sport",    "Educate",  "Drama",    "Culture",
     "Science", "Varied",  "Pop M",    "Rock M", "Easy M",   "Light M",  "Classics", "Other M",
     "Weather", "Finance", "Children", "Social", "Religion", "Phone In", "Travel",   "Leisure",
     "Jazz",    "Country", "Nation M", "Oldies", "Folk M",   "Document", "TEST",     "Alarm !"},
    {"None",     "News",     "Inform",   "Sports",   "Talk",     "Rock",     "Cls Rock", "Adlt Hit",
     "Soft Rck", "Top 40",   "Country",  "Oldies",   "Soft",     "Nostalga", "Jazz",     "Classicl",
     "R & B",    "Soft R&B", "Language", "Rel Musc", "Rel Talk", "Persnlty", "Public",   "College",
     "N/A",      "N/A",      "N/A",      "N/A",      "N/A",      "Weather",  "Test",     "ALERT!"},
};

// One character as markup: UTF-8, reserved characters as entities.
void append_escaped(GString* out, uint16_t code) {
  char utf8[8];
  // Writes no terminator, so the byte count has to go along to the escaping.
  gint n = g_unichar_to_utf8(code, utf8);
  char* escaped = g_markup_escape_text(utf8, n);
  g_string_append(out, escaped);
  g_free(escaped);
}

}  // namespace

// Any scheme other than 0 selects the second list.
const char* rds_utils_pty_to_string(int scheme, unsigned int code) {
  if (code > 31) return "Invalid";
  return pty_list[scheme ? 1 : 0][code];
}

// An empty string gives "", not null.
char* rds_utils_text(const librds_string_t* text) {
  uint8_t length = librds_string_get_length(text);
  const uint16_t* content = librds_string_get_content(text);
  GString* out = g_string_sized_new(length);
  for (uint8_t i = 0; i < length; i++) g_string_append_unichar(out, content[i]);
  return g_string_free(out, FALSE);
}

char* rds_utils_text_markup(const librds_string_t* text, bool progressive) {
  uint8_t length = librds_string_get_length(text);
  const uint16_t* content = librds_string_get_content(text);
  const uint8_t* errors = librds_string_get_errors(text);
  // Only a first guess at the size; the buffer grows when needed.
  GString* out = g_string_sized_new(32 + length * 32);

  g_string_append_printf(out, "<span alpha=\"25%%\">%c</span>", progressive ? '(' : '[');
  for (uint8_t i = 0; i < length; i++) {
    // Characters without errors need no span and keep full opacity.
    if (errors[i] == 0) {
      append_escaped(out, content[i]);
      continue;
    }
    // Each error level takes off 5 points: level 1 gives 65 %, level 4 gives 50 %. The result
    // stays above zero up to level 13.
    g_string_append_printf(out, "<span alpha=\"%d%%\">", 70 - 5 * errors[i]);
    append_escaped(out, content[i]);
    g_string_append(out, "</span>");
  }
  g_string_append_printf(out, "<span alpha=\"25%%\">%c</span>", progressive ? ')' : ']');
  return g_string_free(out, FALSE);
}

namespace {

// Country codes by ECC (rows E0..E4) and the PI's country nibble.
constexpr const char* ecc_list[5][16] = {
    {"??", "DE", "DZ", "AD", "IL", "IT", "BE", "RU", "PS", "AL", "AT", "HU", "MT", "DE", "??",
     "EG"},
    {"??", "GR", "CY", "SM", "CH", "JO", "FI", "LU", "BG", "DK", "GI", "IQ", "GB", "LY", "RO",
     "FR"},
    {"??", "MA", "CZ", "PL", "VA", "SK", "SY", "TN", "??", "LI", "IS", "MC", "LT", "YU", "ES",
     "NO"},
    {"??", "??", "IE", "TR", "MK", "??", "??", "??", "NL", "LV", "LB", "??", "HR", "??", "SE",
     "BY"},
    {"??", "MD", "EE", "??", "??", "??", "UA", "??", "PT", "SI", "??", "??", "??", "??", "??",
     "BA"},
};

}  // namespace

const char* ui_ecc_country(unsigned ecc, int pi) {
  // A negative PI stands for none; its upper bits would otherwise select a column as if they were
  // real.
  if (pi < 0 || ecc < 0xE0 || ecc > 0xE4) return nullptr;
  return ecc_list[ecc - 0xE0][(pi >> 12) & 0xF];
}
