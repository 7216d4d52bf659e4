#pragma once
// GLib and GTK criticals and warnings fail the test: they are how a widget
// given a value it cannot show, or a freed widget, makes itself known. A few
// messages that a headless display gives for reasons of its own are let
// through by name (log_harmless.h says why, for each).

#include <string>
#include <vector>

// Fails the running test on every critical, warning or error logged in this
// process from now on. Idempotent.
void log_guard_install();

// True for a message let through (domain may be null).
bool log_guard_harmless(const char* domain, const char* message);

// The criticals, warnings and errors in a program's output (its standard
// error), the harmless ones left out.
std::vector<std::string> log_guard_scan(const std::string& output);
