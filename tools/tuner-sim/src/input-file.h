#pragma once
// Files named on the command line (--stations, --replay): regular files only,
// read whole up to a size cap, so a device, a FIFO or a huge sparse file is
// refused at once with a message naming it.

#include <cstddef>
#include <string>

inline constexpr size_t SIM_STATIONS_MAX_BYTES = size_t{1} << 20;  // 1 MiB
inline constexpr size_t SIM_REPLAY_MAX_BYTES = size_t{64} << 20;   // 64 MiB

// The whole file into data; false with "cannot read PATH: REASON" otherwise.
bool sim_read_input_file(const char* path, size_t max_bytes, std::string* data, std::string* error);
