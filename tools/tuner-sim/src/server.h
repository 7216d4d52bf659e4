#pragma once
// The links of the simulated tuner on a GLib main context: a TCP tuner
// server with the salted login, and a pseudo-terminal that behaves like a
// serial tuner. Every client sees the same tuner.

#include <glib.h>

#include <string>
#include <vector>

#include "config.h"
#include "stations.h"

struct sim_server_t;

// Opens what the configuration asks for on `context` (null: the default one)
// and starts the tuner. Null with a message on failure.
sim_server_t* sim_server_new(const sim_config_t* conf, std::vector<sim_station_t> stations,
                             GMainContext* context, std::string* error);
// Closes every link and removes the symlink to the pseudo-terminal.
void sim_server_free(sim_server_t* server);

// "127.0.0.1:7373" (IPv6 in brackets); empty without TCP.
const std::string& sim_server_address(const sim_server_t* server);
int sim_server_port(const sim_server_t* server);
// The pseudo-terminal's device path; empty without serial mode.
const std::string& sim_server_pty(const sim_server_t* server);

// Sends the tuner's event "!" to every client.
void sim_server_event(sim_server_t* server);
