/*
 * Turns the listen address setting into a socket address, binds the servers' sockets to it and
 * decides which peers may use them. The setting is read afresh on each call, so binding and peer
 * checks follow its current value.
 */
#include "links.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <glib.h>

#include "conf.h"
#include "report.h"

namespace {

// The setting without surrounding blanks; the caller frees it.
char* setting() {
  // A null setting counts as empty, because g_strstrip needs a real string.
  char* text = g_strdup(conf.links.listen_address ? conf.links.listen_address : "");
  return g_strstrip(text);
}

}  // namespace

bool links_listen_address(in_addr* out) {
  char* text = setting();
  bool ok = true;
  if (!*text)
    out->s_addr = htonl(INADDR_LOOPBACK);
  else if (!strcmp(text, "*"))
    out->s_addr = htonl(INADDR_ANY);
  else
    ok = inet_pton(AF_INET, text, out) == 1;
  g_free(text);
  return ok;
}

// Any non-empty setting admits every peer; an empty one requires 127 as the first octet.
bool links_peer_allowed(const in_addr& peer) {
  char* text = setting();
  const bool open = *text != '\0';
  g_free(text);
  // 127.0.0.0/8 is this machine.
  return open || (ntohl(peer.s_addr) >> 24) == 127;
}

bool links_bind(int fd, int port, const char* title) {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool valid = links_listen_address(&addr.sin_addr);
  // The range check stops a port the cast has wrapped, such as 65537 becoming 1, before bind runs.
  // On failure fd stays open for the caller.
  if (valid && port >= 1 && port <= 65535 &&
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
    return true;
  char* text = setting();
  if (!*text)
    report_dialog(true, GTK_MESSAGE_ERROR, title,
                  "Failed to bind to a port: %d.\nIt may be already in use by another application.",
                  port);
  else
    report_dialog(true, GTK_MESSAGE_ERROR, title,
                  "Failed to bind to a port: %d.\nIt may be already in use by another application."
                  "\nListening address: %s%s",
                  port, text, valid ? "" : " (not an IPv4 address of this machine)");
  g_free(text);
  return false;
}
