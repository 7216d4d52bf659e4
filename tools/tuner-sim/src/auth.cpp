/*
 * Makes the salt for a login and judges the client's reply to it. sim_auth_check needs the same
 * salt that the client was sent: it hashes that salt with each of the two passwords and compares
 * the results with the reply. No state is kept between calls.
 */
#include "auth.h"

#include <glib.h>
#include <sys/random.h>

#include <cerrno>

// Writes exactly SIM_AUTH_SALT_LENGTH characters and no terminating null, so the caller passes the
// length along.
bool sim_auth_salt(char* salt) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned size = sizeof alphabet - 1;  // 62
  // 256 % 62 is 8, so limit is 248, or 4 * 62. Without the cut, bytes 248 to 255 would make A to H
  // come up five times for every four of the others.
  constexpr unsigned limit = 256 - 256 % size;    // rejection keeps it uniform
  size_t filled = 0;
  while (filled < SIM_AUTH_SALT_LENGTH) {
    unsigned char bytes[32];
    ssize_t n = getrandom(bytes, sizeof bytes, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t i = 0; i < n && filled < SIM_AUTH_SALT_LENGTH; i++) {
      if (bytes[i] < limit) salt[filled++] = alphabet[bytes[i] % size];
    }
  }
  return true;
}

std::string sim_auth_digest(std::string_view salt, std::string_view password) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(salt.data()),
                    static_cast<gssize>(salt.size()));
  g_checksum_update(sum, reinterpret_cast<const guchar*>(password.data()),
                    static_cast<gssize>(password.size()));
  std::string hex = g_checksum_get_string(sum);  // lower-case
  g_checksum_free(sum);
  return hex;
}

bool sim_auth_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from leaving the loop at the first difference.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); i++) {
    diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
  }
  return diff == 0;
}

sim_access_t sim_auth_check(const sim_auth_t* auth, std::string_view salt, std::string_view reply) {
  // Hex may come in either case; the comparison is on the lower-case form.
  std::string answer(reply);
  for (char& c : answer) c = g_ascii_tolower(c);
  bool full = sim_auth_equal(answer, sim_auth_digest(salt, auth->full_password));
  bool guest = sim_auth_equal(answer, sim_auth_digest(salt, auth->guest_password));
  // Full is tested first, so it wins when both passwords are the same.
  if (auth->full && full) return SIM_ACCESS_FULL;
  if (auth->guest && guest) return SIM_ACCESS_GUEST;
  return SIM_ACCESS_NONE;
}
