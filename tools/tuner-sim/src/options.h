#pragma once
// The command line and environment of tuner-sim.

#include <string>

#include "config.h"

// Environment variables that may hold the passwords (safer than the command
// line, which other users can see).
inline constexpr const char* SIM_ENV_PASSWORD = "TUNER_SIM_PASSWORD";
inline constexpr const char* SIM_ENV_GUEST_PASSWORD = "TUNER_SIM_GUEST_PASSWORD";

// Fills conf from argv (and the environment for unset passwords). "--help"
// prints the manual and exits. False with a message on a bad option.
bool sim_options_parse(int argc, char** argv, sim_config_t* conf, std::string* error);
