/*
 * Turns the log's rows into an ordered list of indices for display. Each row gets a search key
 * built ahead of time; dxlog_view drops the rows that fail the time bound or the key search, then
 * sorts the indices that are left, so the rows themselves never move. dxlog_view_since produces
 * the time bound. The rows and keys vectors run in parallel: keys[i] has to belong to rows[i].
 */
#include "dxlog-view.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string dxlog_view_key(const dxlog_row_t& r) {
  // Built for every row on opening: no formatting functions, and the PS
  // through the Unicode rules only when it is not plain ASCII.
  char buf[48];
  char* p = buf;
  // Digits come out lowest first into d and are copied back reversed. The do loop runs at least
  // once, so 0 still gives "0", and at_least pads with zeros.
  auto digits = [&p](unsigned v, int at_least) {
    char d[12];
    int n = 0;
    do d[n++] = (char)('0' + v % 10), v /= 10;
    while (v || n < at_least);
    while (n) *p++ = d[--n];
  };
  const unsigned freq = (unsigned)std::max(r.freq, 0);
  // For freq 98050 and pi 0xD3A2 the key starts "98.050 98050 d3a2 ", so both "98.05" and "9805"
  // find the row.
  digits(freq / 1000, 1);
  *p++ = '.';
  digits(freq % 1000, 3);
  *p++ = ' ';
  digits(freq, 1);
  *p++ = ' ';
  static const char hex[] = "0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4) *p++ = hex[(r.pi >> shift) & 0xF];
  *p++ = ' ';
  std::string key(buf, p - buf);
  bool ascii = true;
  for (char ch : r.ps) ascii = ascii && (unsigned char)ch < 0x80;
  if (ascii) {
    for (char ch : r.ps) key += g_ascii_tolower(ch);
  } else {
    char* ps = g_utf8_strdown(r.ps.c_str(), -1);
    key += ps;
    g_free(ps);
  }
  return key;
}

namespace {

// -1, 0, 1 as a is before, with or after b in the column's natural order.
int compare(const dxlog_row_t& a, const dxlog_row_t& b, int column) {
  auto num = [](double x, double y) { return x < y ? -1 : x > y ? 1 : 0; };
  auto text = [](const std::string& x, const std::string& y) {
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  switch (column) {
    case DXLOG_COL_PI:
      return num(a.pi, b.pi);
    case DXLOG_COL_PS:
      return text(a.ps, b.ps);
    case DXLOG_COL_PTY:
      return num(a.pty, b.pty);
    case DXLOG_COL_COUNTRY:
      return text(a.country, b.country);
    case DXLOG_COL_ECC:
      return num(a.ecc, b.ecc);
    case DXLOG_COL_FIRST:
      return text(a.first_heard, b.first_heard);
    case DXLOG_COL_LAST:
      return text(a.last_heard, b.last_heard);
    // NaN would tie with every number and break the strict ordering the sort needs. As -INFINITY,
    // two unknown levels tie only with each other.
    case DXLOG_COL_LEVEL: {
      // Unknown levels go below every known one.
      const double x = std::isnan(a.best_level) ? -INFINITY : a.best_level;
      const double y = std::isnan(b.best_level) ? -INFINITY : b.best_level;
      return num(x, y);
    }
    case DXLOG_COL_VISITS:
      return num(a.visits, b.visits);
    case DXLOG_COL_NOTE:
      return text(a.note, b.note);
    default:
      return num(a.freq, b.freq);
  }
}

}  // namespace

std::vector<int> dxlog_view(const std::vector<dxlog_row_t>& rows,
                            const std::vector<std::string>& keys, const dxlog_query_t& q) {
  char* lowered = g_utf8_strdown(q.text.c_str(), -1);
  const std::string needle = lowered;
  g_free(lowered);
  std::vector<int> view;
  view.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    // Both sides are ISO 8601 UTC text of one layout, so plain string order is time order.
    if (!q.since.empty() && rows[i].last_heard < q.since) continue;
    // A row that has no key is kept, not hidden.
    if (!needle.empty() && i < keys.size() && !strstr(keys[i].c_str(), needle.c_str())) continue;
    view.push_back((int)i);
  }
  const int column = q.column;
  const bool down = q.descending;
  auto before = [&](int a, int b) {
    int c = compare(rows[a], rows[b], column);
    // The direction is applied after the tie-breakers, so a descending view reverses these as
    // well.
    if (c == 0) c = compare(rows[a], rows[b], DXLOG_COL_FREQ);
    if (c == 0) c = compare(rows[a], rows[b], DXLOG_COL_PI);
    return down ? c > 0 : c < 0;
  };
  // The file keeps its rows in frequency order: the usual view needs no sort.
  if (!std::is_sorted(view.begin(), view.end(), before))
    std::stable_sort(view.begin(), view.end(), before);
  return view;
}

std::string dxlog_view_since(dxlog_period period, const std::string& session_start, gint64 now_us) {
  if (period == dxlog_period::all) return "";
  if (period == dxlog_period::session) return session_start;
  GDateTime* now = g_date_time_new_from_unix_local(now_us / G_USEC_PER_SEC);
  // Midnight is taken in local time and then converted: two hours ahead of UTC, the bound is
  // 22:00:00Z of the day before.
  GDateTime* midnight = g_date_time_new_local(g_date_time_get_year(now), g_date_time_get_month(now),
                                              g_date_time_get_day_of_month(now), 0, 0, 0);
  GDateTime* utc = g_date_time_to_utc(midnight);
  char* text = g_date_time_format(utc, "%Y-%m-%dT%H:%M:%SZ");
  std::string since = text;
  g_free(text);
  g_date_time_unref(utc);
  g_date_time_unref(midnight);
  g_date_time_unref(now);
  return since;
}
