#pragma once
// A station on the air for the window to show: the reports a tuner sends
// while tuned to BBC Radio 2 at 89.7 MHz.

// Feeds the reports through the real parser and handlers, with the RDS groups
// of a capture of that station (an RDS Surveyor log) when it can be read, else
// a few made-up groups.
void ui_demo_play(const char* capture);
