/*
 * Checks the project model by calling its functions and by working directly on the list store it
 * exposes. Most tests get a new pattern_t from the fixture, put it through a series of steps and
 * read the state after each. Steps build on the ones before them, so their order matters. Where
 * the changed flag is tested, pattern_unchanged clears it first, so that it tells of one step
 * alone. Patterns built by make are handed to the model with pattern_add, and the tests never free
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pattern.h"

namespace {

// Hiding is set before the pattern joins a project, so pattern_add has to take it into account. An
// empty list gives a signal with no samples.
pattern_data_t* make(std::initializer_list<double> values, bool hide = false) {
  pattern_signal_t* s = pattern_signal_new();
  for (double v : values) pattern_signal_push(s, v);
  pattern_data_t* data = pattern_data_new(s);
  pattern_data_set_hide(data, hide);
  return data;
}

// The null parent stands for the top level of the model. Returns false when there is no row n,
// counted from 0, and the iterator is then not to be used.
bool nth(pattern_t* p, int n, GtkTreeIter* iter) {
  return gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(pattern_get_model(p)), iter, nullptr, n);
}

int rows(pattern_t* p) {
  return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(pattern_get_model(p)), nullptr);
}

// No window and no gtk_init: the model stands on its own.
struct PatternModel : ::testing::Test {
  pattern_t* p = nullptr;
  void SetUp() override { p = pattern_new(); }
  void TearDown() override { pattern_free(p); }

  // Shared by a new model and a reset one, so both must agree. An unset title is "" while an unset
  // file name is null, and the flag must be clear at the end.
  void expect_defaults() const {
    EXPECT_EQ(pattern_get_size(p), 600);
    EXPECT_STREQ(pattern_get_title(p), "");
    EXPECT_EQ(pattern_get_scale(p), 0);
    EXPECT_DOUBLE_EQ(pattern_get_line(p), 1.0);
    EXPECT_EQ(pattern_get_interp(p), PATTERN_INTERP_LINEAR);
    EXPECT_TRUE(pattern_get_full_angle(p));
    EXPECT_TRUE(pattern_get_black(p));
    EXPECT_TRUE(pattern_get_normalize(p));
    EXPECT_TRUE(pattern_get_legend(p));
    EXPECT_EQ(pattern_get_filename(p), nullptr);
    EXPECT_EQ(pattern_get_visible_count(p), 0);
    EXPECT_EQ(pattern_get_current(p), nullptr);
    EXPECT_EQ(rows(p), 0);
    EXPECT_FALSE(pattern_changed(p));
  }
};

TEST_F(PatternModel, NewAndResetGiveTheDefaultsUnchanged) {
  expect_defaults();
  pattern_add(p, make({1, 2}));
  pattern_add(p, make({3}, true));
  pattern_set_current(p, pattern_get_current(p));
  pattern_set_size(p, 1000);
  pattern_set_title(p, "T");
  pattern_set_scale(p, -40);
  pattern_set_line(p, 1.5);
  pattern_set_interp(p, PATTERN_INTERP_AKIMA);
  pattern_set_full_angle(p, false);
  pattern_set_black(p, false);
  pattern_set_normalize(p, false);
  pattern_set_legend(p, false);
  pattern_set_filename(p, "/tmp/x.lobp");
  // Shows that the flag was up before the reset, so the clear flag in expect_defaults is the
  // reset's own doing.
  EXPECT_TRUE(pattern_changed(p));
  pattern_reset(p);
  expect_defaults();
}

TEST_F(PatternModel, SizeAndLineClamp) {
  struct {
    int set, stored;
  } sizes[] = {{100, 350}, {5000, 3000}, {350, 350}, {3000, 3000}, {777, 777}};
  for (auto c : sizes) {
    pattern_set_size(p, c.set);
    EXPECT_EQ(pattern_get_size(p), c.stored);
    pattern_unchanged(p);
    // The value has to be compared after clamping: 100 is stored as 350, and setting 100 again
    // comes to 350 once more, which is no change.
    pattern_set_size(p, c.set);
    EXPECT_FALSE(pattern_changed(p)) << "same size again " << c.set;
  }
  struct {
    double set, stored;
  } lines[] = {{0.01, 0.1}, {7, 2.0}, {2.0, 2.0}, {0.1, 0.1}, {0.55, 0.55}, {NAN, 0.1}, {-1, 0.1}};
  // NaN is less than neither bound and greater than neither, so two plain comparisons would let it
  // through; it has to end at the lower bound, 0.1.
  for (auto c : lines) {
    pattern_set_line(p, c.set);
    EXPECT_DOUBLE_EQ(pattern_get_line(p), c.stored) << c.set;
  }
}

// One model goes through the whole table, so a row's starting value is the default or what an
// earlier row left: "filename same" is no change only because the row before it set a.lobp.
TEST_F(PatternModel, SettersMarkChangedOnlyOnRealChanges) {
  struct {
    const char* what;
    void (*op)(pattern_t*);
    bool changed;
  } cases[] = {
      {"title same", [](pattern_t* x) { pattern_set_title(x, ""); }, false},
      {"title", [](pattern_t* x) { pattern_set_title(x, "Dipole"); }, true},
      {"scale same", [](pattern_t* x) { pattern_set_scale(x, 0); }, false},
      {"scale", [](pattern_t* x) { pattern_set_scale(x, -30); }, true},
      {"black same", [](pattern_t* x) { pattern_set_black(x, true); }, false},
      {"black", [](pattern_t* x) { pattern_set_black(x, false); }, true},
      {"legend", [](pattern_t* x) { pattern_set_legend(x, false); }, true},
      {"normalize", [](pattern_t* x) { pattern_set_normalize(x, false); }, true},
      {"full angle", [](pattern_t* x) { pattern_set_full_angle(x, false); }, true},
      {"filename", [](pattern_t* x) { pattern_set_filename(x, "a.lobp"); }, true},
      {"filename same", [](pattern_t* x) { pattern_set_filename(x, "a.lobp"); }, false},
      {"filename none", [](pattern_t* x) { pattern_set_filename(x, nullptr); }, true},
      {"current", [](pattern_t* x) { pattern_set_current(x, nullptr); }, false},
      {"ui", [](pattern_t* x) { pattern_set_ui(x, nullptr); }, false},
  };
  for (const auto& c : cases) {
    pattern_unchanged(p);
    c.op(p);
    EXPECT_EQ(pattern_changed(p), c.changed) << c.what;
  }
  EXPECT_STREQ(pattern_get_title(p), "Dipole");
}

TEST_F(PatternModel, ChangesThroughTheListAndTheSignals) {
  pattern_data_t* a = make({1, 2, 3});
  pattern_add(p, a);
  EXPECT_TRUE(pattern_changed(p)) << "adding";
  pattern_unchanged(p);
  EXPECT_FALSE(pattern_changed(p));
  // The call gets the signal alone and not the project, so the change has to find its way from the
  // signal up to p.
  pattern_signal_rotate(pattern_data_get_signal(a), 1);
  EXPECT_TRUE(pattern_changed(p)) << "rotating a signal";
  pattern_unchanged(p);
  pattern_data_set_name(a, "n");
  EXPECT_TRUE(pattern_changed(p)) << "renaming a pattern";

  pattern_add(p, make({4}));
  GtkTreeIter first, second;
  ASSERT_TRUE(nth(p, 0, &first));
  ASSERT_TRUE(nth(p, 1, &second));
  pattern_unchanged(p);
  // Works on the store past the pattern functions, as the list's own signals must be enough to
  // raise the flag.
  gtk_list_store_swap(pattern_get_model(p), &first, &second);
  EXPECT_TRUE(pattern_changed(p)) << "moving";
  pattern_unchanged(p);
  // List store iterators stay with their row through a swap, so this writes a into the row that
  // holds it already. Even so the store reports the row as changed.
  gtk_list_store_set(pattern_get_model(p), &first, PATTERN_COLUMN_DATA, a, -1);
  EXPECT_TRUE(pattern_changed(p)) << "row changed";
  pattern_unchanged(p);
  // Fetched anew: after the swap, row 0 is the pattern that was added second.
  ASSERT_TRUE(nth(p, 0, &first));
  pattern_remove(p, &first);
  EXPECT_TRUE(pattern_changed(p)) << "removing";
  pattern_unchanged(p);
  pattern_clear(p);
  EXPECT_TRUE(pattern_changed(p)) << "clearing";
  EXPECT_EQ(rows(p), 0);
}

TEST_F(PatternModel, VisibleCountFollowsHiding) {
  pattern_data_t* a = make({1});
  pattern_data_t* b = make({2}, true);  // hidden before it is added, as the loader does
  pattern_data_t* c = make({3});
  pattern_add(p, a);
  pattern_add(p, b);
  pattern_add(p, c);
  EXPECT_EQ(pattern_get_visible_count(p), 2);

  // Each step starts from the state the last one left. Hiding what is already hidden must neither
  // lower the count again nor raise the flag, as the count would otherwise drift from the rows.
  struct {
    pattern_data_t* data;
    bool hide;
    int visible;
    bool changed;
  } steps[] = {{b, true, 2, false},
               {a, true, 1, true},
               {a, true, 1, false},
               {b, false, 2, true},
               {c, false, 2, false}};
  for (auto st : steps) {
    pattern_unchanged(p);
    pattern_hide(p, st.data, st.hide);
    EXPECT_EQ(pattern_get_visible_count(p), st.visible);
    EXPECT_EQ(pattern_data_get_hide(st.data), st.hide);
    EXPECT_EQ(pattern_changed(p), st.changed);
  }
  // a hidden, b and c shown: removing a keeps the count, removing b lowers it.
  GtkTreeIter iter;
  ASSERT_TRUE(nth(p, 0, &iter));
  pattern_remove(p, &iter);
  EXPECT_EQ(pattern_get_visible_count(p), 2);
  // The rows move up after a removal, so row 0 is now b.
  ASSERT_TRUE(nth(p, 0, &iter));
  pattern_remove(p, &iter);
  EXPECT_EQ(pattern_get_visible_count(p), 1);
  pattern_clear(p);
  EXPECT_EQ(pattern_get_visible_count(p), 0);
}

TEST_F(PatternModel, RemovingTheCurrentPatternClearsIt) {
  pattern_data_t* a = make({1});
  pattern_data_t* b = make({2});
  pattern_add(p, a);
  pattern_add(p, b);
  GtkTreeIter iter;
  pattern_set_current(p, b);
  ASSERT_TRUE(nth(p, 0, &iter));
  pattern_remove(p, &iter);
  EXPECT_EQ(pattern_get_current(p), b) << "another row removed";
  // With a gone, b is row 0, and it is the current one.
  ASSERT_TRUE(nth(p, 0, &iter));
  pattern_remove(p, &iter);
  EXPECT_EQ(pattern_get_current(p), nullptr);
  pattern_add(p, make({3}));
  ASSERT_TRUE(nth(p, 0, &iter));
  pattern_data_t* c = nullptr;
  // The pattern was made inside the call that added it, so its pointer is read back from the
  // store; -1 ends the column list.
  gtk_tree_model_get(GTK_TREE_MODEL(pattern_get_model(p)), &iter, PATTERN_COLUMN_DATA, &c, -1);
  pattern_set_current(p, c);
  pattern_clear(p);
  EXPECT_EQ(pattern_get_current(p), nullptr);
}

TEST_F(PatternModel, HighestPeak) {
  // With no samples at all there is no peak, and NaN says so where 0 would pass for a level.
  EXPECT_TRUE(std::isnan(pattern_get_peak(p)));
  pattern_add(p, make({}));  // empty: peak NaN, lowers nothing
  EXPECT_TRUE(std::isnan(pattern_get_peak(p)));
  pattern_add(p, make({-50, -40}));
  EXPECT_DOUBLE_EQ(pattern_get_peak(p), -40);
  pattern_add(p, make({-35, -60}, true));  // hidden patterns count
  // An empty pattern between two with samples: its NaN must neither replace the -35 found so far
  // nor stop the -45 after it from being compared.
  pattern_add(p, make({}));
  pattern_add(p, make({-45}));
  EXPECT_DOUBLE_EQ(pattern_get_peak(p), -35);
}

TEST_F(PatternModel, InterpolationKindReachesEverySignal) {
  pattern_data_t* a = make({1, 2, 3, 4, 5});
  pattern_add(p, a);
  // Set while a is in the list, so it must reach signals already there; b, added afterwards, tests
  // the other way in.
  pattern_set_interp(p, PATTERN_INTERP_AKIMA_CLAMPED);
  EXPECT_EQ(pattern_signal_get_interp(pattern_data_get_signal(a)), PATTERN_INTERP_AKIMA_CLAMPED);
  pattern_data_t* b = make({1, 2, 3, 4, 5});
  pattern_add(p, b);
  EXPECT_EQ(pattern_signal_get_interp(pattern_data_get_signal(b)), PATTERN_INTERP_AKIMA_CLAMPED)
      << "an added pattern takes the project's kind";
  pattern_reset(p);
  EXPECT_EQ(pattern_get_interp(p), PATTERN_INTERP_LINEAR);
}

TEST(PatternModelFree, FreesAnAttachedController) {
  // Static because the callback is a plain function pointer and its lambda cannot capture a local.
  // It keeps its count into the second half, where 1 means that nothing more was freed.
  static int freed = 0;
  pattern_t* p = pattern_new();
  int token = 0;
  // The controller is only an address to the model here: a pointer to an int serves, as the
  // callback never looks behind it.
  pattern_set_ui(p, reinterpret_cast<pattern_ui_t*>(&token), [](pattern_ui_t* ui) {
    EXPECT_NE(ui, nullptr);
    freed++;
  });
  EXPECT_EQ(pattern_get_ui(p), reinterpret_cast<pattern_ui_t*>(&token));
  pattern_add(p, make({1}));
  pattern_free(p);
  EXPECT_EQ(freed, 1);

  p = pattern_new();
  pattern_set_ui(p, reinterpret_cast<pattern_ui_t*>(&token), [](pattern_ui_t*) { freed++; });
  // Detaching must drop the callback without calling it, or a controller its window has already
  // freed would be freed twice.
  pattern_set_ui(p, nullptr);  // the window went first
  pattern_free(p);
  EXPECT_EQ(freed, 1);
}

TEST(PatternModelDeathTest, NullArgumentsAbort) {
  // In this style the child runs the test program afresh up to the statement, instead of going on
  // from a bare fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process must end and its error output must match the text; a check that only logs and
  // returns would fail here.
  EXPECT_DEATH(pattern_get_size(nullptr), "p != NULL");
  EXPECT_DEATH(pattern_reset(nullptr), "p != NULL");
  pattern_t* p = pattern_new();
  EXPECT_DEATH(pattern_add(p, nullptr), "data != NULL");
  EXPECT_DEATH(pattern_hide(p, nullptr, true), "data != NULL");
  EXPECT_DEATH(pattern_set_title(p, nullptr), "value != NULL");
  // The deaths happened in child processes, so this p is still whole and is freed once.
  pattern_free(p);
}

}  // namespace
