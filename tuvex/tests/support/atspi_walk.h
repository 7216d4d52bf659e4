#pragma once
// Walks this process's accessible tree over the accessibility bus with the
// walker script (python3-pyatspi), while the main loop keeps answering it.

#include <string>

// The program's accessibility bridge is off in the test world; call before the
// toolkit starts so this process joins the bus.
void atspi_join_bus();

// Why a walk cannot run here (no python3-pyatspi, no session bus), or "".
std::string atspi_unavailable();

struct atspi_walk_result {
  int status = -1;     // the walker's exit status: 0 when every control has a name
  std::string output;  // what it printed: the windows, then each control and its name
};

// Walks every window once one called `window` is on the bus.
atspi_walk_result atspi_walk(const char* window);
