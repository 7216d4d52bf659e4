#pragma once
// Where the RDS Spy and StationList servers listen: the `listen_address`
// setting of group `links`. Empty is loopback only, "*" every address of this
// machine, anything else one IPv4 address of this machine (never a host name).

#include <netinet/in.h>

#include <gtk/gtk.h>

// The address to bind to; false when the setting is no IPv4 literal, "*" or empty.
bool links_listen_address(in_addr* out);
// Whether a datagram or connection from this peer may use the links: with the
// default, only programs of this machine.
bool links_peer_allowed(const in_addr& peer);
// Binds fd to the listening address at port (1 to 65535); on failure shows the bind
// failure dialog under title, naming the address when one is set.
bool links_bind(int fd, int port, const char* title);
