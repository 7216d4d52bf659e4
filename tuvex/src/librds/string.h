#pragma once
// RDS text object: a fixed-capacity text assembled two characters at a time,
// with an error level next to every character.

#include <cstdint>

// Largest capacity a text object can hold (RadioText).
inline constexpr int LIBRDS_STRING_MAX = 64;

// Error level of a position that has received nothing yet.
inline constexpr uint8_t LIBRDS_STRING_EMPTY = 10;

struct librds_string_t {
  uint16_t length;                          // capacity in the low byte
  uint16_t content[LIBRDS_STRING_MAX + 1];  // code points; 0 ends the text
  uint8_t errors[LIBRDS_STRING_MAX];        // 0 clean .. 9, 10 = nothing received
};

void librds_string_init(librds_string_t* text, uint8_t capacity);
void librds_string_clear(librds_string_t* text);

// Takes the two bytes at chars[0], chars[1] for position and position + 1.
// info: error level of block B, data: error level of the character block.
// Returns 1 when the text changed, else 0.
int librds_string_update(librds_string_t* text, const uint8_t* chars, uint8_t info, uint8_t data,
                         uint8_t position, bool progressive, bool accept_cr);

const uint16_t* librds_string_get_content(const librds_string_t* text);
const uint8_t* librds_string_get_errors(const librds_string_t* text);
uint8_t librds_string_get_capacity(const librds_string_t* text);
uint8_t librds_string_get_length(const librds_string_t* text);
int librds_string_get_available(const librds_string_t* text);

// RDS basic character set to Unicode: 0x0D -> 0, other control codes -> space.
uint16_t librds_string_convert(uint8_t byte);
