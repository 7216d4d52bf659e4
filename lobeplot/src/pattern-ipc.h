#pragma once
// The control stream: a line protocol on standard input that runs a live measurement.
// Every line is answered on standard output with READY, OK, ERROR or BYE.

#include <cstdio>

#include "pattern.h"

// Watches standard input on the main loop for commands acting on the project; writes READY,
// or ERROR when standard input cannot be watched.
void pattern_ipc_init(pattern_t* p);
// The same with the stream on another descriptor and the replies going to another stream.
void pattern_ipc_init_fd(pattern_t* p, int fd, FILE* out);
// Says BYE and closes the stream, if there is one.
void pattern_ipc_cleanup();
// A measurement is in progress.
bool pattern_ipc_running();
