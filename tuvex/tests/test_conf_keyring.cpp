// The kept password against the desktop's real keyring (the test command
// starts gnome-keyring in a private D-Bus session). Each case uses its own
// entry so cases can run side by side.

#include "support/conf_fixture.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <unistd.h>

namespace {

// The entry as any Secret Service client sees it.
const SecretSchema schema = {
    "org.tuvex.Password",
    SECRET_SCHEMA_NONE,
    {{"program", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"setting", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

class ConfKeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "run through scripts/with-test-env.sh";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    program = std::string("tuvex-test-") + std::to_string(getpid()) + "-" + info->name();
    for (char& ch : program)
      if (ch == '/') ch = '-';
    conf_secret_program = program.c_str();
    conf_key_ring_start(10000);
  }
  void TearDown() override {
    conf_key_ring_done();
    secret_password_clear_sync(&schema, nullptr, nullptr, "program", program.c_str(), "setting",
                               "connection.password", nullptr);
  }

  // What the keyring holds for this case; "<none>" when nothing.
  std::string stored() {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(&schema, nullptr, &error, "program", program.c_str(),
                                               "setting", "connection.password", nullptr);
    if (error) {
      std::string message = std::string("<error: ") + error->message + ">";
      g_error_free(error);
      return message;
    }
    std::string out = value ? value : "<none>";
    secret_password_free(value);
    return out;
  }
  void put(const char* value) {
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "test", value,
                                           nullptr, nullptr, "program", program.c_str(), "setting",
                                           "connection.password", nullptr));
  }

  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
  std::string program;
};

struct password_case {
  const char* name;
  const char* file;      // connection group lines, or null for no file
  const char* in_store;  // kept before the run, or null
  const char* typed;     // set during the run, or null to leave it
  const char* loaded;    // conf.connection.password after loading
  const char* kept;      // in the store after a save, "<none>" for nothing
};
CONF_CASE_NAME(password_case)

class ConfPasswordTest : public ConfKeyringTest,
                         public ::testing::WithParamInterface<password_case> {};

TEST_P(ConfPasswordTest, KeptInTheKeyringOnly) {
  const password_case& c = GetParam();
  if (c.file) write_file(file, std::string("[connection]\nhost=a;\n") + c.file);
  if (c.in_store) put(c.in_store);

  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, c.loaded);
  if (c.typed) conf_update_string_const(&conf.connection.password, c.typed);
  conf_write();
  ASSERT_TRUE(conf_secret_wait(10000));

  EXPECT_EQ(stored(), c.kept);
  std::string text = read_file(file);
  EXPECT_EQ(key_value(text, "connection", "password"), "<absent>");
  for (const char* secret : {c.in_store, c.typed, c.loaded, "l3gacy-Pass"}) {
    if (secret && *secret) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
  }
  EXPECT_TRUE(conf_messages_of(GTK_MESSAGE_WARNING).empty());
  EXPECT_TRUE(conf_statuses.empty());

  // Restart: the password comes back from the keyring alone.
  conf_messages.clear();
  conf_init(file.c_str());
  EXPECT_EQ(conf.connection.password, std::string(c.kept == std::string("<none>") ? "" : c.kept));
  EXPECT_TRUE(conf_messages.empty());
}

const password_case password_cases[] = {
    {"TypedIsStored", nullptr, nullptr, "s3cr3t", "", "s3cr3t"},
    {"AwkwardCharacters", nullptr, nullptr, "p;a=s\\s w\xc3\xb6rd\n[x]", "",
     "p;a=s\\s w\xc3\xb6rd\n[x]"},
    {"StoredIsLoaded", "port=1\n", "k3pt-Pass", nullptr, "k3pt-Pass", "k3pt-Pass"},
    {"EmptiedIsRemoved", "port=1\n", "k3pt-Pass", "", "k3pt-Pass", "<none>"},
    {"ChangedReplacesOld", "port=1\n", "0ld-Pass", "n3w-Pass", "0ld-Pass", "n3w-Pass"},
    {"OldFileKeyMigrates", "password=l3gacy-Pass\n", nullptr, nullptr, "l3gacy-Pass",
     "l3gacy-Pass"},
    {"StoreWinsOverOldFileKey", "password=l3gacy-Pass\n", "k3pt-Pass", nullptr, "k3pt-Pass",
     "k3pt-Pass"},
    {"OldFileKeyEmptiedIsDropped", "password=l3gacy-Pass\n", nullptr, "", "l3gacy-Pass", "<none>"},
    {"NothingToKeep", "port=1\n", nullptr, nullptr, "", "<none>"},
};

INSTANTIATE_TEST_SUITE_P(Keyring, ConfPasswordTest, ::testing::ValuesIn(password_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A password changed by someone else while the program runs is not
// overwritten by a save that changed nothing.
TEST_F(ConfKeyringTest, UnchangedPasswordIsNotStoredAgain) {
  put("first");
  conf_init(file.c_str());
  put("from elsewhere");
  conf_write();
  EXPECT_FALSE(conf_secret_busy()) << "the key ring is touched only for a change";
  EXPECT_EQ(stored(), "from elsewhere");
}

// A password kept after a good login goes to the key ring at once, without
// waiting for the next save, and a save meanwhile does not store it twice.
TEST_F(ConfKeyringTest, KeptPasswordIsStoredAtOnce) {
  conf_init(file.c_str());
  conf_keep_password("l0gin-Pass");
  EXPECT_STREQ(conf.connection.password, "l0gin-Pass");
  conf_write();
  ASSERT_TRUE(conf_secret_wait(10000));
  EXPECT_EQ(stored(), "l0gin-Pass");
  EXPECT_EQ(read_file(file).find("l0gin-Pass"), std::string::npos);
  EXPECT_TRUE(conf_statuses.empty());
}

// The connection dialog waits for the read before it connects by itself: it
// is called back once the answer is in, and a password given meanwhile (typed
// into the dialog) is not replaced by it.
struct when_read_case {
  const char* name;
  const char* typed;     // given while the read is under way, or null
  const char* expected;  // conf's password when the callback runs
};
CONF_CASE_NAME(when_read_case)

class ConfWhenReadTest : public ConfKeyringTest,
                         public ::testing::WithParamInterface<when_read_case> {};

TEST_P(ConfWhenReadTest, CalledBackOnceTheAnswerIsIn) {
  put("k3pt-Pass");
  conf_init(file.c_str(), true);
  conf_read_secret();
  ASSERT_TRUE(conf_secret_busy());
  if (GetParam().typed) conf_update_string_const(&conf.connection.password, GetParam().typed);
  static std::vector<std::string> seen;
  seen.clear();
  conf_secret_when_read([](gpointer) { seen.emplace_back(conf.connection.password); }, nullptr);
  EXPECT_TRUE(seen.empty()) << "called before the answer";
  ASSERT_TRUE(conf_secret_wait(10000));
  EXPECT_EQ(seen, std::vector<std::string>{GetParam().expected});
  // Once read, at once.
  conf_secret_when_read([](gpointer) { seen.emplace_back("again"); }, nullptr);
  EXPECT_EQ(seen.size(), 2u);
}

const when_read_case when_read_cases[] = {
    {"KeptPasswordOffered", nullptr, "k3pt-Pass"},
    {"TypedMeanwhileWins", "typ3d-Pass", "typ3d-Pass"},
};

INSTANTIATE_TEST_SUITE_P(Keyring, ConfWhenReadTest, ::testing::ValuesIn(when_read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program reads the kept password only once its window is up. Until then
// the file's old key stands in, and whatever comes first, the read or a save,
// finds what the keyring holds.
struct deferred_case {
  const char* name;
  bool save_first;  // a save before the read (a quit right at start)
};
CONF_CASE_NAME(deferred_case)

class ConfDeferredTest : public ConfKeyringTest,
                         public ::testing::WithParamInterface<deferred_case> {};

TEST_P(ConfDeferredTest, KeptPasswordIsReadBeforeItIsUsed) {
  write_file(file, "[connection]\nhost=a;\npassword=l3gacy-Pass\n");
  put("k3pt-Pass");

  conf_init(file.c_str(), true);
  if (GetParam().save_first) conf_write();
  conf_read_secret();
  ASSERT_TRUE(conf_secret_wait(10000));
  EXPECT_STREQ(conf.connection.password, "k3pt-Pass");
  EXPECT_EQ(stored(), "k3pt-Pass");

  // Read once: a later change elsewhere is not taken in, nor saved over.
  put("from elsewhere");
  conf_read_secret();
  EXPECT_FALSE(conf_secret_busy());
  EXPECT_STREQ(conf.connection.password, "k3pt-Pass");
  conf_write();
  ASSERT_TRUE(conf_secret_wait(10000));
  EXPECT_EQ(stored(), "from elsewhere");
  EXPECT_EQ(key_value(read_file(file), "connection", "password"), "<absent>");
  EXPECT_TRUE(conf_messages.empty());
}

const deferred_case deferred_cases[] = {
    {"ReadWhenAsked", false},
    {"ReadBySaveBeforeIt", true},
};

INSTANTIATE_TEST_SUITE_P(Keyring, ConfDeferredTest, ::testing::ValuesIn(deferred_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
