#pragma once
// The RDS Spy link: serves every RDS group over TCP ("ASCII G" frames) to one
// client at a time, and can start the RDS Spy program with the link.

#include <glib.h>

#include <cstdint>

// blocks: A, B, C, D; errors: the tuner's error byte, two bits per block.
void rdsspy_send(const uint16_t blocks[4], uint8_t errors);
// Tells the client to forget what it has decoded.
void rdsspy_reset();
bool rdsspy_is_up();
// Takes the link down without touching the RDS Spy process.
void rdsspy_stop();

// At program end: the link down and a program it started ended, for good
// after a short grace.
void rdsspy_shutdown();

// Switches the server on or off (the main window's RDS Spy toggle).
void rdsspy_toggle();
// Sets the toggle without running its handler; FALSE, so it can be an idle callback.
gboolean rdsspy_toggle_button(gboolean active);
// How rdsspy_toggle_button shows the server up or down: set by the window,
// which keeps its toggle in step; unset, nothing is shown.
extern void (*rdsspy_state_hook)(bool up);
