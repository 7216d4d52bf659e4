#pragma once
// The tuner's filter table: the bandwidth list of the main window, the tuner's
// filter numbers and the bandwidth of each filter in FM and in AM.

// Number of entries; the last one is the tuner's automatic filter.
int tuner_filter_count();
// Filter number at a list index; -1 outside the table.
int tuner_filter_from_index(int index);
// First index holding a filter number; -1 when there is none.
int tuner_filter_index(int filter);
// Bandwidth in Hz of a filter number in the current mode; 0 when unknown.
int tuner_filter_bw(int filter);
// Bandwidth in Hz at a list index in the current mode; 0 outside the table.
int tuner_filter_bw_from_index(int index);
// Index whose bandwidth is nearest to bw (ties to the wider filter); a negative
// bw selects the automatic filter.
int tuner_filter_index_from_bw(int bw);
