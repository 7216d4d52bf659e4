#pragma once
// Decoded RDS data as text for people and for the outside links.

#include <cstdint>

#include "librds/string.h"

// PTY schemes.
enum {
  RDS_UTILS_PTY_RDS = 0,   // Europe
  RDS_UTILS_PTY_RBDS = 1,  // North America
};

// Name of a programme type, or "Invalid" for codes outside 0..31. scheme is 0 or 1.
const char* rds_utils_pty_to_string(int scheme, unsigned int code);

// Plain UTF-8 text of the first length characters; free with g_free.
char* rds_utils_text(const librds_string_t* text);

// Pango markup, every character faded by its error level, enclosed in faded
// parentheses (progressive) or square brackets; free with g_free.
char* rds_utils_text_markup(const librds_string_t* text, bool progressive);

// Country code of an ECC and the PI's country nibble; null outside the table.
const char* ui_ecc_country(unsigned ecc, int pi);
