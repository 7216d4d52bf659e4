/*
 * Pure conversions from received numbers to something readable: a day number to a date, a PI to
 * call letters, and application or content codes to names. They share no state and need no order
 * of calls. The name lookups return static strings or null, so callers must test the result and
 * never free it.
 */
#include "librds/extended.h"

void librds_mjd_to_date(uint32_t mjd, uint16_t* year, uint8_t* month, uint8_t* day) {
  // The standard's conversion with its decimals scaled away, so that no
  // floating-point truncation can put a date a day off.
  const int64_t j = mjd;
  // Day 60310 gives y = 4523180 / 36525 = 123, years = 44925, m = 4289000 / 306001 = 14 and d =
  // 429 - 428 = 1. Since m is 14, k is 1, and the date is 2024-01-01.
  const int64_t y = (j * 100 - 1507820) / 36525;
  const int64_t years = y * 36525 / 100;
  const int64_t m = (j * 10000 - 149561000 - years * 10000) / 306001;
  const int64_t d = j - 14956 - years - m * 306001 / 10000;
  // The formula counts months from March, so January and February come out as 14 and 15 of the
  // year before; k moves them into the next year.
  const int64_t k = (m == 14 || m == 15) ? 1 : 0;
  *year = static_cast<uint16_t>(1900 + y + k);
  *month = static_cast<uint8_t>(m - 1 - 12 * k);
  *day = static_cast<uint8_t>(d);
}

bool librds_rbds_call_letters(uint16_t pi, char* out) {
  int base;
  // Each range holds 26 * 26 * 26 = 17576 codes, read as three base-26 digits. 0x54A7 gives 17575,
  // digits 25, 25, 25, so KZZZ; the next code, 0x54A8, gives 0 and WAAA.
  if (pi >= 0x1000 && pi <= 0x54A7) {
    out[0] = 'K';
    base = pi - 4096;
  } else if (pi >= 0x54A8 && pi <= 0x994F) {
    out[0] = 'W';
    base = pi - 21672;
  } else {
    out[0] = 0;
    return false;
  }
  out[1] = static_cast<char>('A' + base / 676);
  out[2] = static_cast<char>('A' + base / 26 % 26);
  out[3] = static_cast<char>('A' + base % 26);
  out[4] = 0;
  return true;
}

const char* librds_oda_name(uint16_t aid) {
  switch (aid) {
    case 0x4BD7:
      return "RadioText Plus (RT+)";
    case 0x4BD8:
      return "RT+ for enhanced RadioText";
    case 0x6552:
      return "Enhanced RadioText (eRT)";
    case 0xCD46:
    case 0xCD47:
      return "Traffic Message Channel (TMC)";
    case 0x0093:
      return "DAB cross-referencing";
    default:
      return nullptr;
  }
}

const char* librds_rtplus_type_name(uint8_t type) {
  // clang-format off
  static const char* const names[LIBRDS_RTPLUS_TYPES] = {
      nullptr,           "Item title",       "Item album",        "Track number",
      "Item artist",     "Composition",      "Movement",          "Conductor",
      "Composer",        "Band",             "Comment",           "Genre",
      "News",            "Local news",       "Stock market",      "Sport",
      "Lottery",         "Horoscope",        "Daily diversion",   "Health",
      "Event",           "Scene",            "Cinema",            "Stupidity machine",
      "Date and time",   "Weather",          "Traffic",           "Alarm",
      "Advertisement",   "URL",              "Other",             "Short station name",
      "Long station name", "Programme now",  "Programme next",    "Programme part",
      "Host",            "Editorial staff",  "Frequency",         "Programme homepage",
      "Programme subchannel", "Hotline phone", "Studio phone",    "Other phone",
      "Studio SMS",      "Other SMS",        "Hotline e-mail",    "Studio e-mail",
      "Other e-mail",    "Chat",             "Chat centre",       "Vote question",
      "Vote centre",     nullptr,            nullptr,             nullptr,
      nullptr,           nullptr,            "Place",             "Appointment",
      "Identifier",      "Purchase",         "Get data",          nullptr,
  };
  // clang-format on
  return type < LIBRDS_RTPLUS_TYPES ? names[type] : nullptr;
}
