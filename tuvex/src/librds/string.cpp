/*
 * Assembles RDS texts from byte pairs and keeps a reception error level beside each character. An
 * update folds the error levels of two blocks into one, then update_one filters each byte,
 * converts it to a code point and stores it. All state is in the caller's text object: init sets
 * the capacity, and clear must blank the positions before updates and queries mean anything.
 */
#include "librds/string.h"

#include <array>

namespace {

// RDS basic character set (EN 50067 table E.1), codes 0x80..0xFF.
constexpr std::array<uint16_t, 128> high_table = {
    0x00E1, 0x00E0, 0x00E9, 0x00E8, 0x00ED, 0x00EC, 0x00F3, 0x00F2,  // 0x80
    0x00FA, 0x00F9, 0x00D1, 0x00C7, 0x015E, 0x03B2, 0x00A1, 0x0132,
    0x00E2, 0x00E4, 0x00EA, 0x00EB, 0x00EE, 0x00EF, 0x00F4, 0x00F6,  // 0x90
    0x00FB, 0x00FC, 0x00F1, 0x00E7, 0x015F, 0x01E7, 0x0131, 0x0133,
    0x00AA, 0x03B1, 0x00A9, 0x2030, 0x01E6, 0x011B, 0x0148, 0x0151,  // 0xA0
    0x03C0, 0x20AC, 0x00A3, 0x0024, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00BA, 0x00B9, 0x00B2, 0x00B3, 0x00B1, 0x0130, 0x0144, 0x0171,  // 0xB0
    0x00B5, 0x00BF, 0x00F7, 0x00B0, 0x00BC, 0x00BD, 0x00BE, 0x00A7,
    0x00C1, 0x00C0, 0x00C9, 0x00C8, 0x00CD, 0x00CC, 0x00D3, 0x00D2,  // 0xC0
    0x00DA, 0x00D9, 0x0158, 0x010C, 0x0160, 0x017D, 0x00D0, 0x013F,
    0x00C2, 0x00C4, 0x00CA, 0x00CB, 0x00CE, 0x00CF, 0x00D4, 0x00D6,  // 0xD0
    0x00DB, 0x00DC, 0x0159, 0x010D, 0x0161, 0x017E, 0x0111, 0x0140,
    0x00C3, 0x00C5, 0x00C6, 0x0152, 0x0177, 0x00DD, 0x00D5, 0x00D8,  // 0xE0
    0x00DE, 0x014A, 0x0154, 0x0106, 0x015A, 0x0179, 0x0166, 0x00F0,
    0x00E3, 0x00E5, 0x00E6, 0x0153, 0x0175, 0x00FD, 0x00F5, 0x00F8,  // 0xF0
    0x00FE, 0x014B, 0x0155, 0x0107, 0x015B, 0x017A, 0x0167, 0x0020,
};

constexpr uint8_t CR = 0x0D;

inline uint8_t capacity_of(const librds_string_t* text) { return text->length & 0xFF; }

// One received byte for one position; true when the position changed.
inline bool update_one(librds_string_t* text, uint8_t byte, uint8_t pos, uint8_t info, uint8_t data,
                       int e, uint8_t level, bool progressive, bool accept_cr) {
  // Also keeps the terminator at content[capacity] from being overwritten.
  if (pos >= capacity_of(text)) return false;
  // Progressive mode keeps the better character: a stored level 2 refuses level 4, but another
  // level 2 may replace it.
  if (progressive && e > 0 && text->errors[pos] < level) return false;

  uint16_t code;
  if (byte == CR) {
    // A carriage return ends the text at this position, so it counts only when both blocks came
    // without errors.
    if (info != 0 || data != 0 || !accept_cr) return false;
    code = 0;
  } else if (byte < 0x20) {
    return false;
  } else if (byte > 0x7E && data != 0) {
    return false;
  } else {
    code = librds_string_convert(byte);
  }

  // A different character brings its own level, even a worse one; a repeated character can only
  // lower the level.
  if (text->content[pos] != code) {
    text->content[pos] = code;
    text->errors[pos] = level;
    return true;
  }
  if (level < text->errors[pos]) {
    text->errors[pos] = level;
    return true;
  }
  return false;
}

}  // namespace

void librds_string_init(librds_string_t* text, uint8_t capacity) {
  // The limit leaves content one spare element for the terminator.
  if (capacity > LIBRDS_STRING_MAX) capacity = LIBRDS_STRING_MAX;
  text->length = capacity;
}

void librds_string_clear(librds_string_t* text) {
  uint8_t capacity = capacity_of(text);
  for (uint8_t i = 0; i < capacity; i++) {
    text->content[i] = ' ';
    text->errors[i] = LIBRDS_STRING_EMPTY;
  }
  text->content[capacity] = 0;
}

int librds_string_update(librds_string_t* text, const uint8_t* chars, uint8_t info, uint8_t data,
                         uint8_t position, bool progressive, bool accept_cr) {
  // Errors in the character block weigh more: data 1 and info 0 give e = 3, level 2; data 0 and
  // info 1 give e = 2, level 1.
  int e = 3 * data + 2 * info;
  int l = e > 0 ? e - 1 : 0;
  // Levels 0..3 per block could reach 14: a received character stays below "empty".
  uint8_t level = l > 9 ? 9 : static_cast<uint8_t>(l);

  bool changed = update_one(text, chars[0], position, info, data, e, level, progressive, accept_cr);
  // At 255, position + 1 would wrap to 0 as a uint8_t and overwrite the first character.
  if (position < 0xFF &&
      update_one(text, chars[1], position + 1, info, data, e, level, progressive, accept_cr))
    changed = true;
  return changed ? 1 : 0;
}

const uint16_t* librds_string_get_content(const librds_string_t* text) { return text->content; }

const uint8_t* librds_string_get_errors(const librds_string_t* text) { return text->errors; }

uint8_t librds_string_get_capacity(const librds_string_t* text) { return capacity_of(text); }

// A cleared text holds spaces, so its length is the full capacity until a carriage return is
// stored.
uint8_t librds_string_get_length(const librds_string_t* text) {
  uint8_t capacity = capacity_of(text);
  for (uint8_t i = 0; i < capacity; i++)
    if (text->content[i] == 0) return i;
  return capacity;
}

// Looks at levels, not characters, since a received space equals a blank; received levels stop at
// 9.
int librds_string_get_available(const librds_string_t* text) {
  uint8_t capacity = capacity_of(text);
  for (uint8_t i = 0; i < capacity; i++)
    if (text->errors[i] != LIBRDS_STRING_EMPTY) return 1;
  return 0;
}

uint16_t librds_string_convert(uint8_t byte) {
  if (byte == CR) return 0;
  if (byte < 0x20) return ' ';
  if (byte >= 0x80) return high_table[byte - 0x80];
  switch (byte) {
    case 0x24:
      return 0x00A4;
    case 0x5E:
      return 0x2015;
    case 0x60:
      return 0x2016;
    case 0x7E:
      return 0x00AF;
    case 0x7F:
      return 0x0020;
    default:
      return byte;
  }
}
