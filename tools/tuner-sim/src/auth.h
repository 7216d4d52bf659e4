#pragma once
// The tuner server's login: a random salt in the greeting, and the client's
// answer checked against the SHA-1 of salt + password in lower-case hex.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t SIM_AUTH_SALT_LENGTH = 16;
inline constexpr size_t SIM_AUTH_GREETING_LENGTH = 17;  // salt + line feed
inline constexpr size_t SIM_AUTH_DIGEST_LENGTH = 40;

enum sim_access_t {
  SIM_ACCESS_NONE = 0,  // refused, or not logged in yet
  SIM_ACCESS_FULL = 1,
  SIM_ACCESS_GUEST = 2,
};

// The passwords the server accepts; an absent kind is never granted.
struct sim_auth_t {
  bool full = false;
  std::string full_password;
  bool guest = false;
  std::string guest_password;
};

// Fills salt with random letters and digits from the system's random source.
// False when no randomness could be had.
bool sim_auth_salt(char* salt);

// 40 lower-case hex digits of SHA-1(salt bytes + password bytes).
std::string sim_auth_digest(std::string_view salt, std::string_view password);

// Equality whose time depends only on the lengths, not on where bytes differ.
bool sim_auth_equal(std::string_view a, std::string_view b);

// The access a login reply (the line without its line feed) earns. Both
// digests are always compared, so the time taken does not tell which matched.
sim_access_t sim_auth_check(const sim_auth_t* auth, std::string_view salt, std::string_view reply);
