#pragma once
// What the DX log window lists: the rows that match a search and a period,
// in the order of one column. Pure functions over the rows, no toolkit, so
// 100 000 rows are searched in a few milliseconds.

#include <string>
#include <vector>

#include "dxlog.h"

// The window's columns, in their order.
enum dxlog_column {
  DXLOG_COL_FREQ,
  DXLOG_COL_PI,
  DXLOG_COL_PS,
  DXLOG_COL_PTY,
  DXLOG_COL_COUNTRY,
  DXLOG_COL_ECC,
  DXLOG_COL_FIRST,
  DXLOG_COL_LAST,
  DXLOG_COL_LEVEL,
  DXLOG_COL_VISITS,
  DXLOG_COL_NOTE,
  DXLOG_COLUMNS
};

enum class dxlog_period { session, today, all };

struct dxlog_query_t {
  std::string text;   // matched against frequency, PI and PS; empty: all
  std::string since;  // ISO 8601 UTC: rows last heard from then on; empty: all
  int column = DXLOG_COL_FREQ;
  bool descending = false;
};

// What the search looks in: the frequency in MHz and kHz, the PI in hex and
// the PS, lower case. Built once per row when the rows are read.
std::string dxlog_view_key(const dxlog_row_t& row);

// Indices into rows of those that match, sorted; ties in frequency order.
std::vector<int> dxlog_view(const std::vector<dxlog_row_t>& rows,
                            const std::vector<std::string>& keys, const dxlog_query_t& query);

// The start of a period as ISO 8601 UTC, for query.since: the session's
// start, local midnight today, or "" for all.
std::string dxlog_view_since(dxlog_period period, const std::string& session_start, gint64 now_us);
