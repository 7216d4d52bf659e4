/*
 * Checks the login arithmetic: the digest of salt and password, the random salt, the string
 * comparison, and the access granted for a reply. The access cases come from a table; each one
 * builds the reply a client would send for a fixed salt and compares the verdict with the expected
 * one. The same reply is then tried against another salt, which shows that a digest is bound to
 * the greeting it answers.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "auth.h"

namespace {

TEST(AuthDigest, IsSha1OfSaltThenPasswordInLowerCaseHex) {
  // SHA-1("abc") from FIPS 180-1; the split between salt and password must not matter.
  EXPECT_EQ(sim_auth_digest("ab", "c"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sim_auth_digest("", "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // An empty password digests the salt alone: SHA-1("").
  EXPECT_EQ(sim_auth_digest("", ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(AuthSalt, IsSixteenLettersOrDigitsAndChanges) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; i++) {
    char salt[SIM_AUTH_SALT_LENGTH];
    ASSERT_TRUE(sim_auth_salt(salt));
    // The array has no room for a terminating zero, so the length must be given.
    std::string s(salt, sizeof salt);
    for (char c : s) EXPECT_TRUE(g_ascii_isalnum(c)) << s;
    seen.insert(s);
  }
  // A set keeps equal salts once, so 20 entries mean that no salt came twice.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(AuthEqual, ComparesWholeStrings) {
  EXPECT_TRUE(sim_auth_equal("abcdef", "abcdef"));
  EXPECT_FALSE(sim_auth_equal("abcdef", "abcdeg"));
  EXPECT_FALSE(sim_auth_equal("bbcdef", "abcdef"));
  EXPECT_FALSE(sim_auth_equal("abc", "abcdef"));
  EXPECT_TRUE(sim_auth_equal("", ""));
}

struct check_case_t {
  const char* name;
  bool full;
  const char* full_password;
  bool guest;
  const char* guest_password;
  const char* answered_with;  // password the client used; null = a reply that is no digest
  bool upper_case;
  sim_access_t expected;
};

// The wrong password differs from the right one only in the case of its first letter. An empty
// answer is refused while guests are off, but gives guest access when the guest password is empty
// too. When both passwords are the same, full access is expected.
const check_case_t check_cases[] = {
    {"right password", true, "secret", false, "", "secret", false, SIM_ACCESS_FULL},
    {"right, upper-case hex", true, "secret", false, "", "secret", true, SIM_ACCESS_FULL},
    {"wrong password", true, "secret", false, "", "Secret", false, SIM_ACCESS_NONE},
    {"empty answer to a password", true, "secret", false, "", "", false, SIM_ACCESS_NONE},
    {"garbage", true, "secret", false, "", nullptr, false, SIM_ACCESS_NONE},
    {"guest password", true, "secret", true, "look", "look", false, SIM_ACCESS_GUEST},
    {"open guest access", true, "secret", true, "", "", false, SIM_ACCESS_GUEST},
    {"full wins over guest", true, "same", true, "same", "same", false, SIM_ACCESS_FULL},
    {"no full access configured", false, "secret", true, "", "secret", false, SIM_ACCESS_NONE},
};

// GoogleTest finds this by argument type and shows the case's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const check_case_t& c, std::ostream* os) { *os << c.name; }

class AuthCheck : public testing::TestWithParam<check_case_t> {};

TEST_P(AuthCheck, GrantsTheAccessOfTheMatchingPassword) {
  const check_case_t& c = GetParam();
  sim_auth_t auth;
  auth.full = c.full;
  auth.full_password = c.full_password;
  auth.guest = c.guest;
  auth.guest_password = c.guest_password;
  const std::string salt = "Q3x9ZpL0aB7cD2eF";
  // The garbage reply has the 40 characters of a SHA-1 digest in hex, but 'z' is no hex digit, so
  // its length alone cannot give it away.
  std::string reply = c.answered_with ? sim_auth_digest(salt, c.answered_with)
                                      : std::string(40, 'z');
  if (c.upper_case) {
    for (char& ch : reply) ch = g_ascii_toupper(ch);
  }
  EXPECT_EQ(sim_auth_check(&auth, salt, reply), c.expected);
  // The digest of another salt never passes.
  if (c.answered_with) {
    EXPECT_EQ(sim_auth_check(&auth, "0000000000000000", reply), SIM_ACCESS_NONE);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthCheck, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<check_case_t>& info) {
                           std::string n = info.param.name;
                           // Test names may hold only letters, digits and underscores: "right,
                           // upper-case hex" becomes "right__upper_case_hex". Names must still
                           // differ after this.
                           for (char& ch : n) {
                             if (!g_ascii_isalnum(ch)) ch = '_';
                           }
                           return n;
                         });

}  // namespace
