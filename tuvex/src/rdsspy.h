#pragma once
// The RDS Spy link: serves every RDS group over TCP.

#include <cstdint>

// blocks: A, B, C, D; errors: the tuner's error byte, two bits per block.
void rdsspy_send(const uint16_t blocks[4], uint8_t errors);
void rdsspy_reset();
bool rdsspy_is_up();
// Takes the link down without touching the RDS Spy process.
void rdsspy_stop();

// Switches the server on or off (the main window's RDS Spy toggle).
void rdsspy_toggle();
