#pragma once
// Set of alternative frequency codes seen: one bit per code 0..207.

#include <cstdint>

inline constexpr int LIBRDS_AF_SET_SIZE = 26;

// Adds code (1..204) to the set; 1 when it was new, 0 otherwise.
int librds_af_add(uint8_t* set, uint8_t code);
void librds_af_clear(uint8_t* set);
// 1 when code is in the set.
int librds_af_has(const uint8_t* set, uint8_t code);
