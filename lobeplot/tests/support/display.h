#pragma once
// For fixtures whose cases need a display: GTK starts once per suite, and
// have_display tells SetUp whether to skip ("no display").

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

template <class Base = ::testing::Test>
class WithDisplay : public Base {
 protected:
  static void SetUpTestSuite() {
    Base::SetUpTestSuite();
    have_display = std::getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  }
  static inline bool have_display = false;
};
